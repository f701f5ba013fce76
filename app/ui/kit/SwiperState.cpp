/*
 * Keeps the page position of a swiper and decides when and where it moves next. Moves go out as
 * moveTo; the new position comes back through setPosition and settle, and the next step is
 * computed from it. begin() must run before a controller has any effect, and auto-play runs on one
 * timer that is started only while looping.
 */
#include "kit/SwiperState.h"

#include <cmath>

SwiperState::SwiperState(QObject *parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &SwiperState::tick);
}

SwiperState::~SwiperState()
{
    // The installed operations capture this, so they are withdrawn before the object goes.
    m_timer.stop();
    if (m_controller)
        m_controller->uninstall(this);
}

void SwiperState::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    Q_EMIT configChanged();
}

void SwiperState::setLoop(bool loop)
{
    if (loop == m_loop)
        return;
    m_loop = loop;
    Q_EMIT configChanged();
}

void SwiperState::setInterval(int interval)
{
    if (interval == m_interval)
        return;
    m_interval = interval;
    Q_EMIT configChanged();
}

void SwiperState::setController(SwiperController *controller)
{
    if (controller == m_controller)
        return;
    if (m_controller)
        m_controller->uninstall(this);
    // Before begin() the controller is only remembered; begin() then installs the operations
    // itself.
    m_controller = controller;
    if (m_begun)
        installOperations();
    Q_EMIT configChanged();
}

void SwiperState::setPosition(double position)
{
    if (position == m_position)
        return;
    m_position = position;
    Q_EMIT positionChanged();
}

int SwiperState::childIndex(int page) const
{
    if (m_count < 1)
        return 0;
    // Adding m_count before the second remainder keeps pages before the loop start in range. With
    // 3 children, page 9999 gives offset -1, -1 % 3 = -1, and (-1 + 3) % 3 = 2, the last child.
    const int offset = shouldLoop() ? page - kLoopStart : page;
    return ((offset % m_count) + m_count) % m_count;
}

void SwiperState::settle(int page)
{
    setPosition(page);
    const int index = childIndex(page);
    if (index != m_currentIndex) {
        m_currentIndex = index;
        Q_EMIT currentIndexChanged();
    }
    // Emitted on every settle, even when the index is the same as before.
    Q_EMIT indexShown(index);
}

void SwiperState::begin()
{
    if (m_begun)
        return;
    m_begun = true;
    m_position = initialPage();
    installOperations();
    if (m_interval != 0)
        startAutoPlay();
}

void SwiperState::installOperations()
{
    if (!m_controller)
        return;
    m_controller->install(this, {[this](int period) { startAutoPlay(period); },
                                 [this] { stopAutoPlay(); },
                                 [this](int duration, int curve) { gotoNext(duration, curve); }});
}

void SwiperState::startAutoPlay(int periodMs)
{
    if (!shouldLoop())
        return;
    m_timer.stop();
    // With an interval of 5000, startAutoPlay(2000) sets the period to 2000; the first tick sees
    // that it differs and restarts the timer with 5000.
    m_period = periodMs != 0 ? periodMs : m_interval;
    // A zero period would fire without pause: no auto-play then.
    if (m_period > 0)
        m_timer.start(m_period);
    Q_EMIT timerChanged();
}

void SwiperState::stopAutoPlay()
{
    m_timer.stop();
    Q_EMIT timerChanged();
}

void SwiperState::tick()
{
    // The position can be fractional during a swipe, so the step counts from the nearest page.
    const int page = int(std::lround(m_position));
    if (!shouldLoop() && page + 1 >= m_count) {
        stopAutoPlay();
        return;
    }
    Q_EMIT moveTo(page + 1, 500, kStandardEase);
    // A first period given to startAutoPlay lasts one tick.
    if (m_interval != 0 && m_period != m_interval)
        startAutoPlay(m_interval);
}

void SwiperState::gotoNext(int durationMs, int curve)
{
    // Restarting the timer first gives the next automatic step a full interval after this one.
    if (m_interval != 0)
        startAutoPlay(m_interval);
    const int page = int(std::lround(m_position));
    if (!shouldLoop() && page + 1 >= m_count)
        return;
    Q_EMIT moveTo(page + 1, durationMs, curve);
}
