#include "ui/asset_image.h"

#include <QFile>
#include <QFuture>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <utility>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** "name@2x.png" beside "name.png". */
QString doubleSizePath(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? path + u"@2x"_s : path.left(dot) + u"@2x"_s + path.mid(dot);
}

/** The size of a stored image. A PNG's header says it in its first 24 bytes; asking an image reader
 *  instead would load every image-format plugin to find out what the file is, which cost the UI
 *  thread more at start-up than decoding the picture. */
QSize storedSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(24);
    if (head.size() == 24 && head.startsWith("\x89PNG\r\n\x1a\n") && head.mid(12, 4) == "IHDR") {
        const auto number = [&head](int at) {
            return int((quint32(quint8(head[at])) << 24) | (quint32(quint8(head[at + 1])) << 16) |
                       (quint32(quint8(head[at + 2])) << 8) | quint32(quint8(head[at + 3])));
        };
        return {number(16), number(20)};
    }
    file.close();
    return QImageReader(path).size();
}

} // namespace

QImage readAssetImage(const QString &path)
{
    // A reader left to detect the format asks every image-format plugin whether it can read the
    // file, which loads all of them (and libtiff, libmng, lcms2, ...) before the built-in PNG reader
    // gets a turn; at start-up that cost more than decoding the pictures. The assets are ours: their
    // suffix says what they are.
    const qsizetype dot = path.lastIndexOf(u'.');
    const QByteArray suffix = dot < 0 ? QByteArray() : path.mid(dot + 1).toLatin1().toLower();
    QImageReader reader(path, suffix);
    if (suffix == "png")
        reader.setAutoDetectImageFormat(false);
    return reader.read();
}

AssetImage::AssetImage(QString resource) : m_resource(std::move(resource)) {}

QSize AssetImage::designSize() const
{
    if (!m_designSize.isValid())
        m_designSize = storedSize(m_resource);
    return m_designSize;
}

QImage AssetImage::decode(const QString &resource, QSize devicePixels)
{
    if (devicePixels.isEmpty())
        return {};
    // The smallest stored size that covers the box, else the largest there is.
    QString chosen;
    for (const QString &path : std::array{resource, doubleSizePath(resource)}) {
        const QSize stored = storedSize(path);
        if (!stored.isValid())
            continue;
        chosen = path;
        if (stored.width() >= devicePixels.width() && stored.height() >= devicePixels.height())
            break;
    }
    if (chosen.isEmpty())
        return {};
    QImage image = readAssetImage(chosen);
    if (image.isNull() || image.size() == devicePixels)
        return image;
    return image.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void AssetImage::startDecoding(QSize devicePixels, QWidget *owner)
{
    const QString resource = m_resource;
    // The watcher belongs to the owner: its result arrives on the owner's thread, and not at all once
    // the owner (and this image with it) is gone. (A continuation with the owner as its context,
    // `QFuture::then(owner, …)`, asserts in Qt 6.4 when the owner dies before the worker ends.)
    auto *watcher = new QFutureWatcher<QImage>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [this, devicePixels, owner, watcher] {
        QImage image = watcher->result();
        watcher->deleteLater();
        if (m_pending == devicePixels)
            m_pending = QSize();
        if (image.isNull()) {
            m_unreadable = true;
            return;
        }
        m_pixmap = QPixmap::fromImage(std::move(image));
        owner->update();
    });
    watcher->setFuture(QtConcurrent::run([resource, devicePixels] { return decode(resource, devicePixels); }));
}

QPixmap AssetImage::pixmapFor(QSize devicePixels, QWidget *owner)
{
    if (devicePixels.isEmpty() || m_unreadable)
        return {};
    if ((!m_pixmap.isNull() && m_pixmap.size() == devicePixels) || m_pending == devicePixels)
        return m_pixmap;
    m_pending = devicePixels;
    // The worker starts once the paint pass that asked is over, so that starting it does not hold
    // back the frame; nothing starts once the owner (and this image with it) is gone.
    QMetaObject::invokeMethod(
        owner, [this, devicePixels, owner] { startDecoding(devicePixels, owner); }, Qt::QueuedConnection);
    return m_pixmap;
}

void paintCentred(QWidget &widget, AssetImage &image, Qt::AspectRatioMode mode)
{
    const QSize design = image.designSize();
    if (design.isEmpty())
        return;
    const QSize shown = design.scaled(widget.size(), mode);
    const QPixmap pixmap = image.pixmapFor((QSizeF(shown) * widget.devicePixelRatioF()).toSize(), &widget);
    if (pixmap.isNull())
        return;
    QPainter painter(&widget);
    painter.drawPixmap(QRect((widget.width() - shown.width()) / 2, (widget.height() - shown.height()) / 2,
                             shown.width(), shown.height()),
                       pixmap);
}

} // namespace velumo
