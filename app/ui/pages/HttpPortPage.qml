import QtQuick
import Tiro

// The system proxy (HTTP) port.
PortForm {
    socks: false
}
