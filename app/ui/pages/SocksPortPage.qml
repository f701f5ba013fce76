import QtQuick
import Tiro

// The local client's SOCKS5 port.
PortForm {
    socks: true
}
