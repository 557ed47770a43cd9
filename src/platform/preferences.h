#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace velumo {

/** The key-value preferences store ("lastLanguage", "userLastLoggedIn", "routeData", …).
 *  Values are texts; a missing key reads as nothing. Secrets never go here (see SecretStore). */
class Preferences {
public:
    virtual ~Preferences() = default;
    [[nodiscard]] virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
};

/** Preferences in the INI file "preferences.ini" of the application's config folder. Each change is
 *  written through at once; setting the value a key already holds writes nothing. */
class SettingsPreferences final : public Preferences {
public:
    /** Opens the file; an empty path means the default location. */
    explicit SettingsPreferences(const QString &filePath = {});
    ~SettingsPreferences() override;
    [[nodiscard]] std::optional<QString> getString(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void remove(const QString &key) override;
    /** False when the file cannot be read or written. */
    [[nodiscard]] bool isUsable() const;
    [[nodiscard]] QString filePath() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

/** Preferences held in memory only: the fallback when the file cannot be used, and the fake of tests. */
class MemoryPreferences final : public Preferences {
public:
    [[nodiscard]] std::optional<QString> getString(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void remove(const QString &key) override;
    [[nodiscard]] const QHash<QString, QString> &values() const { return m_values; }

private:
    QHash<QString, QString> m_values;
};

} // namespace velumo
