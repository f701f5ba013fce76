import QtQuick
import Tiro

// The loader control inside a scrolling section: waiting and error views fill
// the space that is left; there is no initial value.
AppLoader {
    initialValue: undefined
}
