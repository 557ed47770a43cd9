#pragma once

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace velumo {

/** Raised when the code-verifier file cannot be read, parsed or written. */
class PkceStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/** Keeps the PKCE code verifier of a pending sign-up or password reset in
 *  "<app support>/supabase_pkce_storage.json", so that it survives a restart between sending the
 *  e-mail and following its link. A single slot: read, write and remove all work on the key
 *  "supabase.auth.token-code-verifier", whatever key the caller names. Entries of other keys that the
 *  file holds are kept. The map in memory is authoritative after open; each change rewrites the
 *  whole file atomically. */
class PkceFileStorage {
public:
    static constexpr const char *kVerifierKey = "supabase.auth.token-code-verifier";
    static constexpr const char *kFileName = "supabase_pkce_storage.json";

    /** Opens the file of the application-support folder, creating it with "{}" when missing.
     *  Throws PkceStorageError when the folder is unusable or the file is not a JSON object of texts. */
    [[nodiscard]] static QCoro::Task<std::unique_ptr<PkceFileStorage>> open();
    /** Opens a file at an explicit path (same rules). */
    [[nodiscard]] static QCoro::Task<std::unique_ptr<PkceFileStorage>> openAt(QString filePath);
    /** Rewrites a damaged file as "{}" and opens it; used when open() failed at start-up. */
    [[nodiscard]] static QCoro::Task<std::unique_ptr<PkceFileStorage>> recreateAt(QString filePath);
    [[nodiscard]] static QString defaultFilePath();

    /** Reads the file again into memory. */
    [[nodiscard]] QCoro::Task<> load();
    /** Writes the whole map to the file; throws PkceStorageError on failure. */
    [[nodiscard]] QCoro::Task<> persist();

    [[nodiscard]] std::optional<QString> read(const QString &key) const;
    [[nodiscard]] QCoro::Task<> write(QString key, QString value);
    [[nodiscard]] QCoro::Task<> remove(QString key);

    [[nodiscard]] QString filePath() const { return m_filePath; }
    [[nodiscard]] const QMap<QString, QString> &entries() const { return m_entries; }

private:
    explicit PkceFileStorage(QString filePath) : m_filePath(std::move(filePath)) {}
    QString m_filePath;
    QMap<QString, QString> m_entries;
};

/** The one storage of the run, set once by the start-up. Null before. */
[[nodiscard]] PkceFileStorage *pkceStorage();
/** Throws std::logic_error when it was set before. */
void setPkceStorage(std::unique_ptr<PkceFileStorage> storage);
/** Clears the global (tests only). */
void resetPkceStorageForTests();

} // namespace velumo
