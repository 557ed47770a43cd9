// Draws the background of the trip-log screens (assets/images/triplog.png): a dark blue night road
// winding through the picture with its dashed centre line, kilometre posts beside it and faint
// log-book lines across. Nothing is copied from anywhere; run it again after changing it:
//
//   g++ -std=c++20 -fPIC tools/make_triplog_background.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/mk
//   QT_QPA_PLATFORM=offscreen /tmp/mk assets/images

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QPointF roadPoint(double t, double w, double h)
{
    return {w * (0.5 + 0.32 * std::sin(t * 4.2 + 0.6)), h * (1.05 - 1.1 * t)};
}

QImage triplogBackground(QSize size)
{
    const double w = size.width();
    const double h = size.height();
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0.0, QColor::fromRgb(0x0E1526));
    sky.setColorAt(1.0, QColor::fromRgb(0x27385C));
    p.fillRect(QRectF(0, 0, w, h), sky);

    // Log-book lines across the whole page.
    p.setPen(QPen(QColor(255, 255, 255, 14), 2));
    for (double y = 40; y < h; y += 56)
        p.drawLine(QPointF(0, y), QPointF(w, y));
    p.setPen(QPen(QColor(239, 83, 80, 30), 3));
    p.drawLine(QPointF(w * 0.12, 0), QPointF(w * 0.12, h));

    QPainterPath road;
    for (int k = 0; k <= 80; ++k) {
        const QPointF at = roadPoint(k / 80.0, w, h);
        k == 0 ? road.moveTo(at) : road.lineTo(at);
    }
    p.setPen(QPen(QColor(10, 14, 24, 200), 90, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(road);
    p.setPen(QPen(QColor(255, 255, 255, 50), 96, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    p.drawPath(road);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPen dashes(QColor(255, 193, 7, 150), 5, Qt::CustomDashLine, Qt::FlatCap);
    dashes.setDashPattern({6, 6});
    p.setPen(dashes);
    p.drawPath(road);

    // Kilometre posts along the road's right edge.
    for (int k = 1; k < 10; ++k) {
        const double t = k / 10.0;
        const QPointF at = roadPoint(t, w, h);
        const QPointF ahead = roadPoint(t + 0.01, w, h);
        const QPointF along = ahead - at;
        const double length = std::hypot(along.x(), along.y());
        const QPointF side(-along.y() / length * 70, along.x() / length * 70);
        const QPointF post = at + side;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 110));
        p.drawRoundedRect(QRectF(post.x() - 7, post.y() - 26, 14, 32), 4, 4);
        p.setBrush(QColor(255, 193, 7, 160));
        p.drawRect(QRectF(post.x() - 7, post.y() - 20, 14, 6));
    }
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/images");
    QDir().mkpath(folder);
    return triplogBackground(QSize(820, 1800)).save(folder + QStringLiteral("/triplog.png")) ? 0 : 1;
}
