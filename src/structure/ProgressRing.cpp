#include "structure/ProgressRing.h"

#include <QPainter>
#include <QtMath>

ProgressRing::ProgressRing(const QColor &color, QWidget *parent)
    : QWidget(parent), m_color(color)
{
    m_visible.fill(true);
    setMinimumSize(56, 56);
}

void ProgressRing::tick()
{
    m_visible[size_t(m_counter)] = !m_visible[size_t(m_counter)];
    m_counter = m_counter == kDots - 1 ? 0 : m_counter + 1;
    update();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    const QRectF r = rect();
    const QPointF c = r.center();
    const qreal radius = qMin(r.width(), r.height()) / 2.0 - 5;
    const qreal dot = qMax<qreal>(2.0, radius / 7);
    p.drawEllipse(c, radius * 0.45, radius * 0.45);
    // Dot 0 at the upper left, then clockwise: 2 and 3 at the top, 9 and 10 at the bottom.
    for (int i = 0; i < kDots; ++i) {
        if (!m_visible[size_t(i)])
            continue;
        const qreal angle = qDegreesToRadians(-150.0 + i * 360.0 / kDots);
        p.drawEllipse(QPointF(c.x() + radius * qCos(angle), c.y() + radius * qSin(angle)), dot, dot);
    }
}
