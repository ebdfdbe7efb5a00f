#pragma once

// Credentials in the environment. Every child we start (the web engine's
// helper processes, an agent's tool command, an import converter) inherits
// our environment, and any process of the same user can read a child's
// memory. So at start the variables that hold credentials move out of the
// environment into a table only this process reads, and the code that needs
// such a value (a provider key given as a variable) reads it from there.
//
// A variable holds a credential when a word of its name says so (KEY,
// TOKEN, SECRET, PASSWORD, PASSPHRASE, CREDENTIAL, PAT, or a word ending in
// KEY, TOKEN, SECRET or PASSWORD such as APIKEY), or when its value is a URL
// with a password in it (DATABASE_URL=postgres://user:pw@host/db). Proxy
// settings (*_proxy) keep their URLs: the web engine and tool commands need
// them to reach the network at all.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

[[nodiscard]] bool isSecretEnvironmentVariable(const QString &name, const QString &value);

// Moves every credential variable, and those named in `alsoNames`, from the
// process environment into the private table; returns the names moved.
// Call first thing in main: before any thread or child starts, as changing
// the environment is not safe while another thread reads it.
QStringList withdrawSecretsFromEnvironment(const QStringList &alsoNames = {});

// The value of `name`: from the private table once withdrawn, else from the
// environment; none when unset. Any thread.
[[nodiscard]] std::optional<QString> environmentSecret(const QString &name);

// `environment` without any credential variable or those in `alsoNames`.
[[nodiscard]] QProcessEnvironment withoutSecrets(QProcessEnvironment environment,
                                                 const QStringList &alsoNames = {});

} // namespace vesk
