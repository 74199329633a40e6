import QtQuick
import Tolmo

// A glyph of the icon font, drawn by its ligature name ("inbox", "close"),
// sized in pixels rather than points.
Text {
    property string name
    property int size: 20

    text: name
    textFormat: Text.PlainText
    font.family: Theme.fontIcons
    font.pixelSize: size
    color: Theme.primary
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
    Accessible.ignored: true
}
