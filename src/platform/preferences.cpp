#include "platform/preferences.h"

#include "platform/app_paths.h"
#include "platform/log.h"

#include <QDir>
#include <QSettings>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** Writes the file; a change that cannot be written is logged. The value stays readable for this run
 *  either way, but a lost change must not pass unnoticed. */
void syncOrReport(QSettings &settings, const QString &change, const QString &key)
{
    settings.sync();
    if (settings.status() != QSettings::NoError || !settings.isWritable())
        appLogger()->error("Preferences - {} of {}: {} cannot be written", change, key, settings.fileName());
}

} // namespace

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
    // A value already stored is not written again: every start sets the language it has just read,
    // and writing the file back blocks the UI thread on the disk for nothing.
    if (const QVariant stored = m_settings->value(key); stored.isValid() && stored.toString() == value)
        return;
    m_settings->setValue(key, value);
    syncOrReport(*m_settings, u"write"_s, key);
}

void SettingsPreferences::remove(const QString &key)
{
    m_settings->remove(key);
    syncOrReport(*m_settings, u"removal"_s, key);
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
