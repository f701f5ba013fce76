#pragma once

#include "services/PingText.h"

#include <QtQml/qqmlregistration.h>

// The latency text's state for QML: a node tile creates one with the node's
// address and port; it measures while the tile exists.
class PingTextState : public PingText {
    Q_OBJECT
    QML_ELEMENT
public:
    using PingText::PingText;
};
