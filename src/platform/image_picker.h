#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

namespace velumo {

/** The file-type filter of the picture dialog: one entry labelled "Images" with the extensions a
 *  user may choose. */
[[nodiscard]] QString imageFileFilter();
/** The extensions of that filter, without dots. */
[[nodiscard]] const QStringList &imageFileExtensions();

/** The largest side of a picked picture and the JPEG quality it is stored with: a picture goes into
 *  the user's row and into every notification the user sends, so it is kept small. */
inline constexpr QSize kPickedImageBounds{200, 200};
inline constexpr int kPickedImageQuality = 50;

/** A picture the user chose: the file it came from and its bytes, scaled to fit kPickedImageBounds
 *  (never enlarged) and encoded as JPEG of quality kPickedImageQuality. */
struct PickedImage {
    QString path;     ///< the chosen file
    QByteArray bytes; ///< the JPEG bytes to store
    QSize size;       ///< the size of the stored picture

    /** The bytes as base64 text, the stored form of pictures. */
    [[nodiscard]] QString base64() const { return QString::fromLatin1(bytes.toBase64()); }
};

/** Asks the user for one picture file from the picture library. */
class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    /** Shows the choice over the window of `context` without a nested event loop and completes with
     *  the chosen file's path, or nothing when the user cancelled (or `context` went away). */
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> chooseImageFile(QWidget *context) = 0;
};

/** The desktop picker: a file-open dialog in the picture folder with the imageFileFilter(), opened
 *  with open(), never exec(). */
class FileDialogImagePicker final : public ImagePicker {
public:
    QCoro::Task<std::optional<QString>> chooseImageFile(QWidget *context) override;
};

/** A scripted picker for tests: answers every request with `answer` and counts the requests. */
class FakeImagePicker final : public ImagePicker {
public:
    std::optional<QString> answer;
    int requests = 0;

    QCoro::Task<std::optional<QString>> chooseImageFile(QWidget *) override
    {
        ++requests;
        std::optional<QString> copy = answer; // `co_return member;` would move the member out
        co_return copy;
    }
};

/** The picker of the run: a FileDialogImagePicker unless one was installed. UI thread only. */
[[nodiscard]] ImagePicker &imagePicker();
/** Installs the picker of the run (tests install a fake); null restores the file dialog. */
void setImagePicker(std::unique_ptr<ImagePicker> picker);

/** Reads the picture file and makes its stored form (scaled, JPEG). Nothing when the file cannot be
 *  read or is no picture that can be decoded; that is logged as an error naming the file. Runs on
 *  any thread. */
[[nodiscard]] std::optional<PickedImage> preparePickedImage(const QString &path);

/** The one way the screens obtain a picture the user chooses (a car's, a place's, the user's own):
 *  asks `imagePicker()` and prepares the chosen file off the UI thread. Nothing when the user
 *  cancelled or the file is no readable picture; the caller then leaves its record unchanged. */
[[nodiscard]] QCoro::Task<std::optional<PickedImage>> pickImageFromLibrary(QWidget *context);

} // namespace velumo
