#pragma once

#include <QCheckBox>

namespace velumo {

/** A check box whose text wraps onto further lines instead of widening its column: option texts are
 *  often longer than a phone-wide screen, and a plain QCheckBox, which never gets narrower than its
 *  text, would push everything beside it past the right edge. The box stands beside the first line;
 *  the whole row is its button. */
class WrappingCheckBox : public QCheckBox {
public:
    explicit WrappingCheckBox(const QString &text, QWidget *parent = nullptr);

    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    [[nodiscard]] bool hitButton(const QPoint &pos) const override;

private:
    [[nodiscard]] int oneLineHeight() const;
    [[nodiscard]] int textTop() const;
    [[nodiscard]] int textLeft() const;
    [[nodiscard]] QRect textRect(int width) const;
};

} // namespace velumo
