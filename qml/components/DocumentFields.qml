import QtQuick
import QtQuick.Layouts
import Tolmo

// The fields of the document dialog in two columns: the header fields, then
// by kind and mode the amount or lines, currency, requisites, entry and
// analytic fields. Each field shows a property of the form and writes the
// user's edits back to it; which fields show follows the form.
GridLayout {
    id: grid

    property var form
    property var rateOptions: []
    property var paymentMethods: []
    // The partner list's "Нов контрагент…": the dialog opens the partner form.
    signal partnerWanted(string name)
    property alias dateField: dateField
    readonly property bool entryKind: !form.isInvoice && !form.isTrade

    columns: 2
    columnSpacing: 12
    rowSpacing: 12

    FormField {
        id: dateField
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        label: "Дата"
        text: grid.form.date
        onEdited: text => grid.form.date = text
    }
    FormField {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        visible: grid.form.isTrade
        label: grid.form.kind === "quote" ? "Валидна до" : (grid.form.kind === "proforma" ? "Плащане до" : "Срок за доставка")
        placeholder: "дд.мм.гггг"
        text: grid.form.validUntil
        onEdited: text => grid.form.validUntil = text
    }
    FormField {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        visible: !grid.form.isTrade
        label: "Номер"
        readOnly: !grid.form.numberEditable
        text: grid.form.numberEditable ? grid.form.number : ""
        placeholder: grid.form.numberEditable ? "от документа" : grid.form.numberHint
        onEdited: text => grid.form.number = text
    }
    FormCombo {
        Layout.fillWidth: true
        Layout.columnSpan: 2
        visible: grid.form.ranges.length > 1
        label: "Серия за номерация"
        options: grid.form.ranges
        value: grid.form.rangeId
        onPicked: value => grid.form.rangeId = value
    }
    FormCombo {
        Layout.fillWidth: true
        Layout.columnSpan: 2
        visible: grid.form.isInvoice || grid.form.isTrade
        label: "Контрагент"
        options: grid.form.partnerOptions
        value: String(grid.form.partnerId)
        createText: "Нов контрагент…"
        onCreateRequested: typed => grid.partnerWanted(typed)
        onPicked: value => {
            grid.form.partnerId = parseInt(value, 10) || 0
            grid.form.applyPartnerRule()
        }
    }
    FormField {
        Layout.fillWidth: true
        Layout.columnSpan: 2
        label: grid.form.isTrade ? "Бележка (условия, срок на доставка)" : "Основание"
        text: grid.form.basis
        onEdited: text => {
            grid.form.basis = text
            grid.form.applyBasisRule()
        }
    }
    FormCombo {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.columnSpan: grid.form.byLines ? 2 : 1
        visible: grid.form.isInvoice
        label: grid.form.byLines ? "Сметка за редовете със свободен текст" : "Сметка"
        options: grid.form.accountOptions
        value: grid.form.account
        onPicked: value => grid.form.account = value
    }
    FormField {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        visible: grid.form.isInvoice && !grid.form.byLines
        rightAligned: true
        label: "Данъчна основа, " + grid.form.currency
        placeholder: "0,00"
        text: grid.form.base
        onEdited: text => grid.form.base = text
    }
    RowLayout {
        Layout.columnSpan: 2
        visible: grid.form.showRate && !grid.form.byLines
        spacing: 10
        Text {
            text: "Ставка на ДДС"
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(12)
            font.weight: Font.DemiBold
        }
        Segmented {
            label: "Ставка на ДДС"
            options: grid.rateOptions
            value: grid.form.rate
            onPicked: value => {
                grid.form.rate = value
                grid.form.pickDeal("")
            }
        }
    }
    FormCombo {
        Layout.fillWidth: true
        Layout.columnSpan: 2
        visible: grid.form.isInvoice
        label: grid.form.byLines ? "Вид сделка по ЗДДС за редовете без собствен вид" : "Вид сделка по ЗДДС"
        options: grid.form.deals
        value: grid.form.deal
        onPicked: value => grid.form.pickDeal(value)
    }
    FormCombo {
        Layout.fillWidth: true
        Layout.columnSpan: 2
        visible: grid.form.isInvoice && grid.form.deal === "OSS"
        label: "Държава членка по потребление (ДДС по нейната ставка)"
        options: grid.form.ossCountries
        value: grid.form.ossCountry
        onPicked: value => grid.form.pickOssCountry(value)
    }

    // 1: one amount or lines, and the currency of an invoice by lines.
    RowLayout {
        Layout.fillWidth: true
        Layout.columnSpan: 2
        visible: grid.form.isInvoice
        spacing: 10
        Text {
            text: "Въвеждане"
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(12)
            font.weight: Font.DemiBold
        }
        Segmented {
            label: "Въвеждане"
            options: [{ value: "sum", text: "Една сума" }, { value: "lines", text: "По редове" }]
            value: grid.form.byLines ? "lines" : "sum"
            onPicked: value => grid.form.byLines = value === "lines"
        }
        Item { Layout.fillWidth: true }
        Text {
            visible: grid.form.byLines
            text: "Валута"
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(12)
            font.weight: Font.DemiBold
        }
        FormCombo {
            visible: grid.form.byLines
            compact: true
            Layout.preferredWidth: 230
            options: grid.form.currencyOptions
            value: grid.form.currency
            onPicked: value => grid.form.pickCurrency(value)
        }
        FormField {
            visible: grid.form.byLines && grid.form.currency !== "EUR"
            compact: true
            rightAligned: true
            Layout.preferredWidth: 110
            placeholder: "за 1 EUR"
            text: grid.form.fxRate
            onEdited: text => grid.form.fxRate = text
        }
    }
    FormCombo {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        visible: grid.form.isInvoice && !grid.form.byLines
        label: "Валута на документа"
        options: grid.form.currencyOptions
        value: grid.form.currency
        onPicked: value => grid.form.pickCurrency(value)
    }
    FormField {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        visible: grid.form.isInvoice && !grid.form.byLines
        enabled: grid.form.currency !== "EUR"
        opacity: enabled ? 1 : 0.5
        rightAligned: true
        label: grid.form.currency === "EUR" ? "Курс" : grid.form.currency + " за 1 EUR"
        placeholder: grid.form.currency === "EUR" ? "в евро" : "курс за датата"
        text: grid.form.fxRate
        onEdited: text => grid.form.fxRate = text
    }
    InvoiceGrid {
        Layout.fillWidth: true
        Layout.columnSpan: 2
        visible: grid.form.byLines
        model: grid.form.invoiceLines
    }
    FormField {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        visible: grid.form.byLines && grid.form.isInvoice
        label: "Дата на данъчното събитие"
        placeholder: "датата на документа"
        text: grid.form.taxEventDate
        onEdited: text => grid.form.taxEventDate = text
    }
    FormCombo {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        visible: grid.form.byLines && grid.form.isInvoice
        label: "Плащане"
        options: grid.paymentMethods
        value: grid.form.paymentMethod
        onPicked: value => grid.form.paymentMethod = value
    }
    FormCombo {
        Layout.fillWidth: true
        Layout.columnSpan: 2
        visible: grid.form.byLines && grid.form.warehouses.length > 1
        label: "Склад, от който се изписва"
        options: grid.form.warehouses
        value: grid.form.warehouseId
        onPicked: value => grid.form.warehouseId = value
    }
    FormField {
        Layout.fillWidth: true
        Layout.columnSpan: 2
        visible: grid.form.byLines && grid.form.isInvoice
        label: "Основание за нулева ставка или за неначисляване на ДДС"
        placeholder: "празно, ако всички редове са с ДДС; иначе член от ЗДДС"
        text: grid.form.vatBasis
        onEdited: text => grid.form.vatBasis = text
    }

    // 8: one entry or several lines.
    Row {
        Layout.columnSpan: 2
        visible: grid.entryKind
        spacing: 10
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Статии"
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.family: Theme.fontUi
            font.pointSize: Theme.pt(12)
            font.weight: Font.DemiBold
        }
        Segmented {
            label: "Статии"
            options: [{ value: "one", text: "Един ред" }, { value: "many", text: "Няколко реда" }]
            value: grid.form.multi ? "many" : "one"
            onPicked: value => grid.form.multi = value === "many"
        }
    }
    LineGrid {
        Layout.fillWidth: true
        Layout.columnSpan: 2
        visible: grid.form.multi
        model: grid.form.grid
        accounts: grid.form.allAccounts
    }
    Caps {
        Layout.fillWidth: true
        Layout.columnSpan: 2
        Layout.topMargin: 4
        visible: grid.form.multi && grid.form.grid.currentFields.length > 0
        text: "АНАЛИТИЧНОСТ НА РЕД " + (grid.form.grid.current + 1)
    }
    Repeater {
        model: grid.form.multi ? grid.form.grid.currentFields : []
        delegate: AnalyticInput {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            onChanged: (key, value) => grid.form.grid.setFeature(key, value)
        }
    }
    FormCombo {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        visible: grid.entryKind && !grid.form.multi
        label: "Дебит"
        options: grid.form.allAccounts
        value: grid.form.debit
        onPicked: value => grid.form.debit = value
    }
    FormCombo {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        visible: grid.entryKind && !grid.form.multi
        label: "Кредит"
        options: grid.form.allAccounts
        value: grid.form.credit
        onPicked: value => grid.form.credit = value
    }
    FormCombo {
        Layout.fillWidth: true
        Layout.columnSpan: 2
        visible: grid.form.showSettle
        label: "Плаща фактура"
        options: grid.form.settleOptions
        value: grid.form.settleKey
        onPicked: value => grid.form.pickSettlement(value)
    }
    FormField {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        visible: grid.entryKind && !grid.form.multi
        rightAligned: true
        label: "Сума, EUR"
        placeholder: "0,00"
        text: grid.form.amount
        onEdited: text => grid.form.amount = text
    }
    Item {
        // "Сума, EUR" stands alone on its row.
        Layout.preferredWidth: 1
        Layout.fillWidth: true
        visible: grid.entryKind && !grid.form.multi
        implicitHeight: 1
    }
    Caps {
        Layout.fillWidth: true
        Layout.columnSpan: 2
        Layout.topMargin: 4
        visible: !grid.form.multi && grid.form.analytics.length > 0
        text: "АНАЛИТИЧНОСТ"
    }
    Repeater {
        model: grid.form.multi ? [] : grid.form.analytics
        delegate: AnalyticInput {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            onChanged: (key, value) => grid.form.setAnalytic(key, value)
        }
    }
}
