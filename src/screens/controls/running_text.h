#pragma once

#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace velumo {

/** One line of text that runs sideways across the widget, right to left, over and over, while the
 *  widget is shown (a text too long for a narrow window is still read whole). Font and colour are
 *  the widget's. */
class RunningText : public QWidget {
    Q_OBJECT
public:
    explicit RunningText(const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] QString text() const { return m_text; }
    /** Where the text starts now, from the left edge (for tests). */
    [[nodiscard]] int textOffset() const;
    [[nodiscard]] bool isRunning() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restart();

    QString m_text;
    QVariantAnimation *m_run;
};

} // namespace velumo
