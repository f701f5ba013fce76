/*
 * Forwards calls to whichever owner installed its operations last, and drops them when there is
 * none or it has been destroyed.
 */
#include "kit/SwiperController.h"

void SwiperController::startAutoPlay(int periodMs)
{
    if (m_owner && m_operations.startAutoPlay)
        m_operations.startAutoPlay(periodMs);
}

void SwiperController::stopAutoPlay()
{
    if (m_owner && m_operations.stopAutoPlay)
        m_operations.stopAutoPlay();
}

void SwiperController::gotoNext(int durationMs, int curve)
{
    if (m_owner && m_operations.gotoNext)
        m_operations.gotoNext(durationMs, curve);
}

void SwiperController::install(const QObject *owner, Operations operations)
{
    m_owner = owner;
    m_operations = std::move(operations);
}

// Only the current owner can clear the operations, so a late call from a former owner leaves its
// successor's in place.
void SwiperController::uninstall(const QObject *owner)
{
    if (m_owner == owner) {
        m_owner = nullptr;
        m_operations = {};
    }
}
