#include "platform/preferences.h"

#include "platform/app_paths.h"

#include <QDir>
#include <QSettings>

namespace velumo {

using namespace Qt::StringLiterals;

SettingsPreferences::SettingsPreferences(const QString &filePath)
{
    const QString path = filePath.isEmpty() ? appConfigDir() + u"/preferences.ini"_s : filePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

SettingsPreferences::~SettingsPreferences() = default;

std::optional<QString> SettingsPreferences::getString(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void SettingsPreferences::setString(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

void SettingsPreferences::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
}

bool SettingsPreferences::isUsable() const
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError && m_settings->isWritable();
}

QString SettingsPreferences::filePath() const
{
    return m_settings->fileName();
}

std::optional<QString> MemoryPreferences::getString(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryPreferences::setString(const QString &key, const QString &value)
{
    m_values.insert(key, value);
}

void MemoryPreferences::remove(const QString &key)
{
    m_values.remove(key);
}

} // namespace velumo
