pragma Singleton
import QtQuick
import Tolmo

// The window's design tokens: fonts, palette, bar sizes and pt(), the one
// conversion of design pixels into font points. Eighteen colours have a
// stronger second value for the high-contrast mode of the user's settings.
QtObject {
    readonly property string fontUi: "Golos Text"
    readonly property string fontMono: "JetBrains Mono"
    readonly property string fontIcons: "Material Symbols Outlined"

    readonly property bool contrast: App.highContrast

    readonly property color primary: "#1d5c45"
    readonly property color primaryHover: "#174a38"
    readonly property color primaryDark: "#154534"
    readonly property color statusBar: "#27302c"
    readonly property color appBackground: "#f2f5f3"
    readonly property color surface: "#ffffff"
    readonly property color surfaceAlt: "#f4f7f5"
    readonly property color surfaceSoft: "#f6f9f7"
    readonly property color chipBg: "#eef4f0"
    readonly property color selection: "#e2efe7"
    readonly property color selectionStrong: "#d9e9df"
    readonly property color iconTile: "#e6f0ea"
    readonly property color actionBorder: "#b9d3c4"
    readonly property color actionBg: "#eef5f0"

    readonly property color border: contrast ? "#6f7d76" : "#dfe6e1"
    readonly property color borderSoft: contrast ? "#7b8982" : "#e3e9e5"
    readonly property color divider: contrast ? "#7b8982" : "#e6ece8"
    readonly property color rowLine: contrast ? "#9aa7a0" : "#edf1ee"
    // The edge of a field is what shows where to type (WCAG 1.4.11: 3:1).
    readonly property color inputBorder: contrast ? "#55635c" : "#7d8a83"

    readonly property color text: contrast ? "#000000" : "#18241f"
    readonly property color textSecondary: contrast ? "#1c2622" : "#56645d"
    readonly property color textMuted: contrast ? "#1c2622" : "#66736c"
    readonly property color textSubtle: contrast ? "#111a16" : "#46544c"
    readonly property color textOnDark: contrast ? "#ffffff" : "#c5d0c9"
    // The hint of an empty field is text to read: 4.5:1 on a read-only
    // field too (WCAG 1.4.3).
    readonly property color placeholder: contrast ? "#3b4842" : "#66736c"
    // The search field on the green strip and its hint.
    readonly property color searchFill: Qt.rgba(1, 1, 1, 0.14)
    readonly property color searchHint: contrast ? "#ffffff" : Qt.rgba(1, 1, 1, 0.9)

    readonly property color ok: contrast ? "#145234" : "#2a6b4c"
    readonly property color okOnDark: "#8fd6ae"
    readonly property color warnOnDark: "#f3c969"
    readonly property color warning: contrast ? "#5c3c00" : "#8a5d0c"
    readonly property color warningBg: "#fbefd9"
    readonly property color danger: contrast ? "#6d1f1f" : "#8b3a3a"
    readonly property color error: contrast ? "#7d1e1e" : "#a23b3b"
    readonly property color closeHover: "#c42b1c"

    readonly property color disabledTile: "#f1f4f2"
    readonly property color disabledIcon: contrast ? "#6f7d76" : "#a9b3ad"
    readonly property color disabledText: contrast ? "#5d6b64" : "#98a39c"

    // The ring of the focused element, with a line of the page's colour
    // inside it, so that it shows against a filled control of its own
    // colour (a checked box, a chosen chip) as against the page.
    readonly property color focusRing: primary
    readonly property color focusHalo: surface
    readonly property color focusRingOnDark: "#ffffff"
    readonly property color focusHaloOnDark: primaryDark

    readonly property color hoverOnDark: Qt.rgba(1, 1, 1, 0.14)
    readonly property color hoverTab: Qt.rgba(1, 1, 1, 0.12)
    readonly property color hoverOnLight: Qt.rgba(29 / 255, 92 / 255, 69 / 255, 0.06)
    readonly property color scrim: Qt.rgba(18 / 255, 30 / 255, 24 / 255, 0.45)

    readonly property int titleBarHeight: 48
    readonly property int tabBarHeight: 40
    readonly property int ribbonHeight: 104
    readonly property int statusBarHeight: 40
    readonly property int backstageWidth: 240
    readonly property int macButtonsWidth: 72
    readonly property int fontSize: 14
    readonly property real capsSpacing: 0.6

    // Design sizes are often fractional (13.5): every text size is set in
    // points, never rounded.
    function pt(px) { return px * App.pointsPerPixel }
}
