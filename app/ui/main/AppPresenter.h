#pragma once

#include "kit/WindowPresenter.h"

// The window's presenter with the application's own dialog bodies: new
// coupons appear as coupon cards.
class AppPresenter : public WindowPresenter {
protected:
    QVariant bodyOf(const AlertRequest &request) override;
};
