#pragma once

#include <QColor>
#include <QWidget>
#include <array>

/// The ring of 15 dots around a larger circle that the long-running dialogs animate: each
/// tick toggles one dot, clockwise from dot 0 at the upper left, so one full cycle takes
/// 30 ticks.
class ProgressRing : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressRing(const QColor &color, QWidget *parent = nullptr);

    static constexpr int kDots = 15;
    bool dotVisible(int dot) const { return m_visible[size_t(dot)]; }
    /// Toggles the next dot.
    void tick();
    int counter() const { return m_counter; }

    QSize sizeHint() const override { return QSize(64, 64); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
    std::array<bool, kDots> m_visible;
    int m_counter = 0;
};
