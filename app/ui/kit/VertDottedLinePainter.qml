import QtQuick

// A vertical dotted line along the left edge: dashes 3 long every 6, in grey,
// the last one cut at the height.
Canvas {
    id: root
    implicitWidth: 1
    onHeightChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.strokeStyle = "grey"
        ctx.lineWidth = 1
        ctx.beginPath()
        for (let y = 0; y < height; y += 6) {
            ctx.moveTo(0, y)
            ctx.lineTo(0, Math.min(y + 3, height))
        }
        ctx.stroke()
    }
}
