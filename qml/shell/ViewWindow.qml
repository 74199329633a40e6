import QtQuick
import QtQuick.Layouts
import Tolmo

// One table view in a window of its own beside the main window. Links move
// within it; forms, window actions, previews and questions are handed to
// the main window. It closes itself when the company changes or the user
// who opened it signs out, so that nobody else's session sees its data.
Window {
    id: win

    property string viewKey
    // The user who opened the window, fixed at creation.
    readonly property string openedBy: App.userLogin
    // The catalogue's record of the view shown: a tab's sub-view (its
    // argument cut off) with its title and subtitle, or a backstage
    // page with its label; null for a key it does not list.
    readonly property var record: {
        const dot = viewKey.indexOf(".")
        const tab = dot < 0 ? viewKey : viewKey.substring(0, dot)
        const sub = dot < 0 ? "" : viewKey.substring(dot + 1).split(":")[0]
        if (tab === "file") {
            const page = Navigation.backstage.find(entry => entry.key === sub)
            return page ? { title: page.label, sub: "" } : null
        }
        return (Navigation.views[tab] || {})[sub] || null
    }

    signal formRequested(string key)
    signal actionRequested(string action)
    signal previewRequested(double docId)
    signal confirmRequested(int row, var confirm, var model)

    width: 1100
    height: 700
    minimumWidth: 700
    minimumHeight: 400
    visible: true
    color: Theme.appBackground
    title: (model.title.length > 0 ? model.title : "Изглед") + " · " + App.companyTitle

    onClosing: win.destroy()

    Connections {
        target: App
        function onCompanyChanged() { win.close() }
        function onSessionChanged() {
            if (App.needsSignIn || App.userLogin !== win.openedBy)
                win.close()
        }
    }

    TableModel {
        id: model
        view: win.viewKey
        onNavigateRequested: target => win.viewKey = target
        onFormRequested: key => win.formRequested(key)
        onUiActionRequested: action => win.actionRequested(action)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 0

        DataView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: model.available
            table: model
            onPreviewRequested: docId => win.previewRequested(docId)
            onConfirmRequested: (row, confirm) => win.confirmRequested(row, confirm, model)
        }
        // A view without its table shows its card as in the main window; a
        // key the catalogue does not know says only that there is nothing here.
        PlaceholderView {
            objectName: "viewPlaceholder"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !model.available && win.record !== null
            title: win.record ? win.record.title : ""
            subtitle: win.record ? win.record.sub : ""
        }
        Text {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !model.available && win.record === null
            text: "Изгледът не е наличен."
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.family: Theme.fontUi
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    Shortcut {
        sequence: "Esc"
        onActivated: win.close()
    }
}
