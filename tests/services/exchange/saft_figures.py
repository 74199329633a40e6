#!/usr/bin/env python3
"""Reads a monthly SAF-T file with the standard library alone and prints, as
JSON, the figures a test compares with the program's own books: the sums of
the transaction lines and the totals the file states, the counts, every
account's balances and every AccountID used."""
import json
import sys
import xml.etree.ElementTree as ET

NS = {"s": "mf:nra:dgti:dxxxx:declaration:v1"}


def cents(text):
    sign = -1 if text.startswith("-") else 1
    whole, _, frac = text.lstrip("-").partition(".")
    return sign * (int(whole) * 100 + int((frac + "00")[:2]))


def main(path):
    root = ET.parse(path).getroot()
    gl = root.find("s:GeneralLedgerEntries", NS)
    debit = sum(cents(e.text) for e in gl.iterfind(".//s:TransactionLine/s:DebitAmount/s:Amount", NS))
    credit = sum(cents(e.text) for e in gl.iterfind(".//s:TransactionLine/s:CreditAmount/s:Amount", NS))
    balances = {}
    for account in root.iterfind("s:MasterFilesMonthly/s:GeneralLedgerAccounts/s:Account", NS):
        def side(name):
            debit_el = account.find("s:%sDebitBalance" % name, NS)
            credit_el = account.find("s:%sCreditBalance" % name, NS)
            return cents(debit_el.text) if debit_el is not None else -cents(credit_el.text)
        balances[account.findtext("s:TaxpayerAccountID", namespaces=NS)] = [side("Opening"), side("Closing")]
    ids = sorted({e.text or "" for e in root.iter("{%s}AccountID" % NS["s"])})
    # CurrencyAmount × ExchangeRate = Amount, to the cent the four decimals
    # of the rate allow; a line's amount is its quantity times its price.
    rate_mismatches = []
    for parent in root.iter():
        rate = parent.findtext("s:ExchangeRate", namespaces=NS)
        if rate is None:
            continue
        amount = cents(parent.findtext("s:Amount", namespaces=NS)) / 100
        units = cents(parent.findtext("s:CurrencyAmount", namespaces=NS)) / 100
        if abs(units * float(rate) - amount) > abs(units) * 0.00005 + 0.005:
            rate_mismatches.append("%s × %s ≠ %s" % (units, rate, amount))
    line_mismatches = []
    negative_prices = 0
    for line in root.iterfind(".//s:InvoiceLine", NS):
        quantity = float(line.findtext("s:Quantity", namespaces=NS))
        price = cents(line.findtext("s:UnitPrice", namespaces=NS)) / 100
        amount = cents(line.findtext("s:InvoiceLineAmount/s:Amount", namespaces=NS)) / 100
        if price < 0:
            negative_prices += 1
        if abs(quantity * price - amount) > quantity * 0.005 + 0.005:
            line_mismatches.append("%s × %s ≠ %s" % (quantity, price, amount))
    figures = {
        "rateMismatches": rate_mismatches,
        "lineMismatches": line_mismatches,
        "negativePrices": negative_prices,
        "currencyLines": sum(1 for e in root.iter("{%s}ExchangeRate" % NS["s"])),
        "lineDebit": debit,
        "lineCredit": credit,
        "totalDebit": cents(gl.findtext("s:TotalDebit", namespaces=NS)),
        "totalCredit": cents(gl.findtext("s:TotalCredit", namespaces=NS)),
        "numberOfEntries": int(gl.findtext("s:NumberOfEntries", namespaces=NS)),
        "transactions": len(gl.findall("s:Journal/s:Transaction", NS)),
        "lines": len(gl.findall("s:Journal/s:Transaction/s:TransactionLine", NS)),
        "salesEntries": int(root.findtext("s:SourceDocumentsMonthly/s:SalesInvoices/s:NumberOfEntries", namespaces=NS)),
        "salesInvoices": len(root.findall("s:SourceDocumentsMonthly/s:SalesInvoices/s:Invoice", NS)),
        "purchaseEntries": int(root.findtext("s:SourceDocumentsMonthly/s:PurchaseInvoices/s:NumberOfEntries", namespaces=NS)),
        "purchaseInvoices": len(root.findall("s:SourceDocumentsMonthly/s:PurchaseInvoices/s:Invoice", NS)),
        "paymentEntries": int(root.findtext("s:SourceDocumentsMonthly/s:Payments/s:NumberOfEntries", namespaces=NS)),
        "paymentLines": len(root.findall("s:SourceDocumentsMonthly/s:Payments/s:Payment/s:PaymentLine", NS)),
        "balances": balances,
        "accountIds": ids,
    }
    print(json.dumps(figures, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
