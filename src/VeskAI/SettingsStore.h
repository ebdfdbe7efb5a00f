#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

namespace vesk::ai {

// The user settings the provider stores read and write ("localProviders.v1",
// "disabledModelIds"). The preferences store lives above this module, so
// the application hands one in: an adapter over Preferences, whose value()
// and setValue() have these meanings. Main thread only.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    // The stored value, or an invalid QVariant.
    [[nodiscard]] virtual QVariant value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
};

// Settings held in memory (tests, and tools that keep nothing).
class InMemorySettingsStore final : public SettingsStore
{
public:
    [[nodiscard]] QVariant value(const QString &key) const override { return m_values.value(key); }
    void setValue(const QString &key, const QVariant &value) override
    {
        m_values.insert(key, value);
        ++m_writes;
    }
    [[nodiscard]] int writeCount() const { return m_writes; }

private:
    QHash<QString, QVariant> m_values;
    int m_writes = 0;
};

} // namespace vesk::ai
