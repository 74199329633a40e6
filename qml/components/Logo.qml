import QtQuick
import Tolmo

// The program's mark: a green T centred on a white tile. The half-pixel
// positions are on purpose: they centre a 15 by 13 T on the 30 pixel tile.
Rectangle {
    width: 30
    height: 30
    radius: 8
    color: "white"
    Accessible.ignored: true

    Rectangle { x: 7.5; y: 8.5; width: 15; height: 3; color: Theme.primary }
    Rectangle { x: 13.5; y: 8.5; width: 3; height: 13; color: Theme.primary }
}
