// Draws the backgrounds of the settings tab (assets/images/settings.png: gear wheels and slider rows)
// and of the online-functions tab (assets/images/social.png: people linked in a network), each on a
// dark blue ground. Nothing is copied from anywhere; run it again after changing it:
//
//   g++ -std=c++20 -fPIC tools/make_tab_backgrounds.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/mk
//   QT_QPA_PLATFORM=offscreen /tmp/mk assets/images

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

/** A gear wheel outline of `teeth` teeth around `centre`. */
void paintGear(QPainter &p, QPointF centre, double radius, int teeth, const QColor &colour)
{
    // Each tooth takes four points at equal angles: inner, outer, outer, inner. The two outer ones
    // form the tip, and the step to the next tooth forms the gap. With 12 teeth there are 48
    // points, 7.5 degrees apart.
    QPainterPath gear;
    const double inner = radius * 0.82;
    for (int i = 0; i < teeth * 4; ++i) {
        const double angle = 2 * std::numbers::pi * i / (teeth * 4);
        const double r = (i % 4 == 1 || i % 4 == 2) ? radius : inner;
        const QPointF at(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        i == 0 ? gear.moveTo(at) : gear.lineTo(at);
    }
    gear.closeSubpath();
    p.setPen(QPen(colour, std::max(2.0, radius * 0.05), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(gear);
    p.drawEllipse(centre, radius * 0.35, radius * 0.35);
}

/** A row of slider tracks with knobs, as in a settings list. */
void paintSliders(QPainter &p, QRectF area, int rows, const QColor &colour)
{
    for (int i = 0; i < rows; ++i) {
        // The half step puts each track in the middle of its row. An area 504 high with 5 rows
        // gives rows of 100.8, the first track 50.4 below the top.
        const double y = area.top() + (i + 0.5) * area.height() / rows;
        p.setPen(QPen(colour, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        // Only the fraction of i * 0.37 counts, so the knob stays between 0.2 and 0.8 of the track
        // while looking irregular: rows 0 to 3 give 0.2, 0.422, 0.644 and 0.266.
        const double knob = area.left() + area.width() * (0.2 + 0.6 * std::fmod(i * 0.37, 1.0));
        p.setBrush(colour);
        // The 6 pixel pen is still set, so the knob reaches 19 pixels from its centre rather than
        // 16.
        p.drawEllipse(QPointF(knob, y), 16, 16);
    }
}

// Must come first on a new image: it overwrites each pixel, which QImage leaves undefined, and
// turns on the antialiasing that the later drawing relies on.
void paintGround(QPainter &p, double w, double h)
{
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, w, h);
    ground.setColorAt(0.0, QColor::fromRgb(0x111A2E));
    ground.setColorAt(1.0, QColor::fromRgb(0x27385C));
    p.fillRect(QRectF(0, 0, w, h), ground);
}

/** A person's outline: a head over the shoulders. */
void paintPerson(QPainter &p, QPointF centre, double size, const QColor &colour)
{
    // The figure reaches 0.45 of the size above and below the centre and 0.4 to each side. The
    // shoulder line stays open at the bottom.
    p.setPen(QPen(colour, std::max(2.0, size * 0.06)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(centre.x(), centre.y() - size * 0.25), size * 0.2, size * 0.2);
    QPainterPath shoulders;
    shoulders.moveTo(centre.x() - size * 0.4, centre.y() + size * 0.45);
    shoulders.cubicTo(centre.x() - size * 0.4, centre.y() + size * 0.05, centre.x() + size * 0.4,
                      centre.y() + size * 0.05, centre.x() + size * 0.4, centre.y() + size * 0.45);
    p.drawPath(shoulders);
}

QImage socialBackground(QSize size)
{
    const double w = size.width();
    const double h = size.height();
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    paintGround(p, w, h);
    // Positions are fractions of the image, sizes are pixels; another image size moves the people
    // but doesn't resize them.
    const QList<std::pair<QPointF, double>> people{{{0.25, 0.15}, 170}, {{0.72, 0.24}, 130}, {{0.45, 0.45}, 150},
                                                   {{0.18, 0.66}, 120}, {{0.78, 0.62}, 160}, {{0.50, 0.86}, 130}};
    p.setPen(QPen(QColor(255, 255, 255, 40), 4, Qt::DashLine));
    for (qsizetype i = 0; i < people.size(); ++i) {
        // Starting at i + 1 draws no pair twice, and the step of 2 links only an even index with
        // an odd one. Person 0 is joined to 1, 3 and 5; six people give nine lines, each between
        // the two colours used below.
        for (qsizetype k = i + 1; k < people.size(); k += 2) {
            p.drawLine(QPointF(people[i].first.x() * w, people[i].first.y() * h),
                       QPointF(people[k].first.x() * w, people[k].first.y() * h));
        }
    }
    for (qsizetype i = 0; i < people.size(); ++i) {
        const QColor colour = i % 2 == 0 ? QColor(255, 193, 7, 130) : QColor(255, 255, 255, 80);
        const QPointF at(people[i].first.x() * w, people[i].first.y() * h);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(17, 26, 46));
        // The opaque disc hides the link ends behind the person, so links must be drawn before
        // this loop. For size 170 its radius is 93.5, and the figure at 0.8 of that size reaches
        // about 82 from the centre, so it fits inside.
        p.drawEllipse(at, people[i].second * 0.55, people[i].second * 0.55);
        paintPerson(p, at, people[i].second * 0.8, colour);
    }
    return image;
}

QImage settingsBackground(QSize size)
{
    const double w = size.width();
    const double h = size.height();
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    paintGround(p, w, h);
    // Radii are taken from the width alone, while centres use both sides. At 820 x 1800 the three
    // wheels stay apart from each other and from the slider tracks; check that again when moving
    // one.
    paintGear(p, QPointF(0.28 * w, 0.18 * h), 0.22 * w, 12, QColor(255, 193, 7, 120));
    paintGear(p, QPointF(0.70 * w, 0.33 * h), 0.15 * w, 9, QColor(255, 255, 255, 70));
    paintGear(p, QPointF(0.78 * w, 0.82 * h), 0.20 * w, 11, QColor(255, 193, 7, 90));
    paintSliders(p, QRectF(0.12 * w, 0.48 * h, 0.55 * w, 0.28 * h), 5, QColor(255, 255, 255, 45));
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/images");
    QDir().mkpath(folder);
    // Each result is kept in its own variable, so the second image is still written when the first
    // cannot be saved; either failure gives exit code 1.
    const bool settings = settingsBackground(QSize(820, 1800)).save(folder + QStringLiteral("/settings.png"));
    const bool social = socialBackground(QSize(820, 1800)).save(folder + QStringLiteral("/social.png"));
    return settings && social ? 0 : 1;
}
