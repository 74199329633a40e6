import QtQuick
import Tolmo

// One analytic field of an entry: a drop-down for a choice, else a text
// field (right-aligned for a number). Reports the key and the new value.
Item {
    id: input

    required property var modelData
    readonly property bool isCombo: modelData.type === "combo"

    signal changed(string key, string value)

    implicitHeight: isCombo ? box.implicitHeight : field.implicitHeight

    FormCombo {
        id: box
        width: input.width
        visible: input.isCombo
        label: input.modelData.label
        options: input.isCombo ? input.modelData.options : []
        value: input.modelData.value
        onPicked: value => input.changed(input.modelData.key, value)
    }
    FormField {
        id: field
        width: input.width
        visible: !input.isCombo
        rightAligned: input.modelData.type === "number"
        label: input.modelData.label
        text: input.modelData.value
        onEdited: text => input.changed(input.modelData.key, text)
    }
}
