import QtQuick
import Tolmo

// The small heading over columns and sections; its users write it in capitals.
Text {
    textFormat: Text.PlainText
    color: Theme.textMuted
    font.family: Theme.fontUi
    font.pointSize: Theme.pt(10.5)
    font.weight: Font.DemiBold
    font.letterSpacing: Theme.capsSpacing
}
