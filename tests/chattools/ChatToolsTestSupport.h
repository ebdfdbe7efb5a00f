#pragma once

// Small helpers of the agent-tool tests: running a tool call to its end, a
// fake `vesk` that prints its arguments, and files written as bytes.

#include "VeskAgent/AgentTool.h"
#include "VeskAgent/LocalOperations.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QPair>
#include <QTimer>

namespace vesk::chattools_test {

using ToolArguments = QList<QPair<QString, QString>>;

// Tool arguments from name and text pairs.
inline ai::ToolInput toolArgs(const ToolArguments &pairs)
{
    ai::ToolInput input;
    for (const auto &[name, value] : pairs)
        input.values[name] = ai::JSONValue::string(value);
    return input;
}

inline agent::ToolOutput runTool(const agent::AgentTool &tool, const ai::ToolInput &input,
                                 const agent::ToolExecutionContext &context = agent::ToolExecutionContext::local(
                                     QDir::tempPath()))
{
    return QCoro::waitFor(tool.execute(input, context));
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(bytes);
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// An executable shell script at path with the given body.
inline void writeScript(const QString &path, const QByteArray &body)
{
    writeBytes(path, QByteArray("#!/bin/sh\n") + body);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// A shell runner whose time-out fires after `milliseconds`, whatever the
// caller asked for, so a hung program ends quickly in a test.
inline std::shared_ptr<agent::LocalBashOperations> shortTimeoutShell(int milliseconds)
{
    return std::make_shared<agent::LocalBashOperations>(
        QStringList{}, [milliseconds](QTimer &timer, std::chrono::milliseconds) { timer.start(milliseconds); });
}

} // namespace vesk::chattools_test
