#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

namespace velumo {

/** An image of the assets drawn into a box of a screen, decoded lazily, at the size it is shown and
 *  off the UI thread. Nothing is decoded when the widget that shows it is made; its first paint
 *  starts decoding on a worker, from the smallest stored size that covers the box ("name.png" at the
 *  image's design size, "name@2x.png" at twice it, when there is one), scaled to the box, and the
 *  widget is repainted when the image is ready. Until then the widget paints without it: the screen
 *  comes up at once and the picture follows. */
class AssetImage {
public:
    /** `resource` is the design-size file, e.g. ":/assets/images/login_key.png". */
    explicit AssetImage(QString resource);

    /** The design size, read from the file's header (no pixels are decoded); empty when the asset
     *  cannot be read. */
    [[nodiscard]] QSize designSize() const;
    /** The image at `devicePixels` once it is decoded. Otherwise starts decoding it (repainting `owner`
     *  when it is ready) and gives the image of an earlier size, or a null pixmap. */
    [[nodiscard]] QPixmap pixmapFor(QSize devicePixels, QWidget *owner);

    /** The stored image decoded for a box of `devicePixels` and scaled to it; null when the asset
     *  cannot be read. Pure: runs on any thread. */
    [[nodiscard]] static QImage decode(const QString &resource, QSize devicePixels);

private:
    void startDecoding(QSize devicePixels, QWidget *owner);

    QString m_resource;
    mutable QSize m_designSize;
    QPixmap m_pixmap;
    QSize m_pending;
    bool m_unreadable = false;
};

/** Reads an image of the assets whole, at its stored size. A PNG is read by the built-in reader
 *  without loading the image-format plugins. */
[[nodiscard]] QImage readAssetImage(const QString &path);

/** Paints `image` centred in `widget`, scaled by `mode` to the widget's size (fitting inside it, or
 *  covering it and cropped); paints nothing until the image of that size is decoded. */
void paintCentred(QWidget &widget, AssetImage &image, Qt::AspectRatioMode mode);

} // namespace velumo
