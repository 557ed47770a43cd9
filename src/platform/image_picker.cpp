/*
 * Turns a picture the user picks into a small JPEG. pickImageFromLibrary() asks the installed
 * picker for a path, then hands that path to preparePickedImage() on a worker thread, which
 * decodes, shrinks, flattens onto white and encodes. The installed picker is the state shared
 * between calls. A cancelled choice and a file that fails to decode or encode both end as an empty
 * optional.
 */
#include "platform/image_picker.h"

#include "platform/async.h"
#include "platform/log.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<ImagePicker> &installedPicker()
{
    static std::unique_ptr<ImagePicker> picker;
    return picker;
}

QString picturesFolder()
{
    // The empty check is needed because QDir takes an empty path for the current directory, which
    // would pass as existing.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
}

// Carries the dialog's outcome to the waiting coroutine; path stays empty unless a file was
// accepted.
struct ChosenFile {
    OneShot done;
    std::optional<QString> path;
};

/** The picture on white: JPEG has no transparency, and transparent parts would turn black. */
QImage withoutTransparency(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

void logUnreadable(const QString &path, const QString &reason)
{
    appLogger()->error("pickImageFromLibrary: the picture {} cannot be read: {}", QDir::toNativeSeparators(path),
                       reason);
}

} // namespace

const QStringList &imageFileExtensions()
{
    static const QStringList extensions{u"jpg"_s, u"jpeg"_s, u"png"_s,  u"bmp"_s, u"webp"_s,
                                        u"gif"_s, u"tif"_s,  u"tiff"_s, u"apng"_s};
    return extensions;
}

QString imageFileFilter()
{
    QStringList patterns;
    for (const QString &extension : imageFileExtensions())
        patterns.append(u"*."_s + extension);
    return u"Images ("_s + patterns.join(u' ') + u')';
}

QCoro::Task<std::optional<QString>> FileDialogImagePicker::chooseImageFile(QWidget *context)
{
    if (context == nullptr)
        co_return std::nullopt;
    // The coroutine holds the lasting reference and the finished handler only a weak one, so a
    // dialog that finishes after the coroutine was destroyed finds nothing to write to.
    auto chosen = std::make_shared<ChosenFile>();
    auto *dialog = new QFileDialog(context->window(), QString(), picturesFolder(), imageFileFilter());
    dialog->setObjectName(u"imagePickerDialog"_s);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, weak = std::weak_ptr<ChosenFile>(chosen)](int result) {
                         if (auto shared = weak.lock()) {
                             const QStringList files = dialog->selectedFiles();
                             if (result == QDialog::Accepted && !files.isEmpty())
                                 shared->path = files.first();
                             // Fires after the path is stored, because the resumed coroutine reads
                             // it.
                             shared->done.fire();
                         }
                         // Deletion waits for the event loop, since the dialog is still emitting
                         // finished here.
                         dialog->deleteLater();
                     });
    // A window that closes takes the dialog with it: that counts as cancelled.
    QObject::connect(dialog, &QObject::destroyed, &chosen->done, [done = &chosen->done] { done->fire(); });
    dialog->open();
    co_await chosen->done.wait();
    co_return chosen->path;
}

ImagePicker &imagePicker()
{
    std::unique_ptr<ImagePicker> &picker = installedPicker();
    if (!picker)
        picker = std::make_unique<FileDialogImagePicker>();
    return *picker;
}

void setImagePicker(std::unique_ptr<ImagePicker> picker)
{
    // Destroys the picker installed before, so a reference taken earlier from imagePicker() must
    // not be used afterwards.
    installedPicker() = std::move(picker);
}

std::optional<PickedImage> preparePickedImage(const QString &path)
{
    QImageReader reader(path);
    // The content decides, not the name: an .apng is a PNG, and a renamed file still decodes.
    reader.setDecideFormatFromContent(true);
    // Applies the orientation stored in the file to the pixels; the JPEG written below carries no
    // such note, so a photograph taken sideways would stay sideways.
    reader.setAutoTransform(true);
    // Known without decoding the picture, and invalid when the format cannot tell. A 4000x3000
    // photograph is decoded at 200x150; a 10000x20 strip would come to 200x0 in whole numbers, so
    // its height is raised to 1.
    const QSize original = reader.size();
    // Decoders that can (JPEG) decode at the smaller size at once, so a large photograph never
    // needs its full size in memory.
    if (original.isValid() &&
        (original.width() > kPickedImageBounds.width() || original.height() > kPickedImageBounds.height()))
        reader.setScaledSize(original.scaled(kPickedImageBounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull()) {
        logUnreadable(path, reader.errorString());
        return std::nullopt;
    }
    // Catches pictures whose size was not known before decoding.
    if (image.width() > kPickedImageBounds.width() || image.height() > kPickedImageBounds.height())
        image = image.scaled(kPickedImageBounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = withoutTransparency(image);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kPickedImageQuality);
    if (!writer.write(image)) {
        logUnreadable(path, writer.errorString());
        return std::nullopt;
    }
    return PickedImage{path, bytes, image.size()};
}

QCoro::Task<std::optional<PickedImage>> pickImageFromLibrary(QWidget *context)
{
    const std::optional<QString> path = co_await imagePicker().chooseImageFile(context);
    if (!path)
        co_return std::nullopt;
    // The worker gets its own copy of the path, so it does not depend on this coroutine staying
    // alive.
    auto preparing = QtConcurrent::run(&preparePickedImage, *path);
    co_return co_await preparing;
}

} // namespace velumo
