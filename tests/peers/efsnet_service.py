#!/usr/bin/env python3
"""The simulated EFSNet web service: the other side of the EFSNet client.

Serves over HTTPS (the peers' test certificates) a WSDL 1.1 description of the
service "EFSnet2" in the shape of common/efsnet/efsnet-soap.md, checks
every call against the methods it knows, answers from a script and records
every request it sees.

    efsnet_service.py --cert host.pem --key host.key --port-file F
                      --record R [--script S.json]

It listens on a free loopback port (the script's "port" when it names one) and writes the port into the port file
once it is ready. Paths:
    GET  /efsnet.asmx?WSDL   the description
    POST /efsnet.asmx        the calls
    GET  /files/<name>       the result files of the two query methods

The record file is rewritten whole after every request, as one XML document:
    <record>
      <description/>
      <call method="SystemCheck" action="..." refused="..."
            transaction="E000001" result="00">   (the answer's TransactionID and
        <param name="StoreID">S1</param> ...      ResultCode, when it has them)
      </call>
      <fetch name="q.xml" served="0"/>
      <get path="/other"/>                (any other GET, answered 404)
    </record>

The script (JSON, all keys optional):
    {"service": "EFSnet2",              name of the service in the description
     "omit": ["VoidTransaction"],       methods left out of the description
     "endpoint_host": "localhost",      host named in soap:address and in locations
     "endpoint_scheme": "https",        scheme of soap:address
     "answers": {"SystemCheck": [A, ...], "*": [A, ...]},
     "stall_seconds": 30,
     "port": 0}                          the port to listen on (a free one when 0):
                                         a service started again where it was
Each call takes the next answer of its method's list (or of "*"); the last
one repeats. Without any, a call is approved. An answer A:
    {"code": 0,                          the <Method>Result (an integer)
     "result": "abc",                    a raw <Method>Result text instead
     "outputs": {"ResultCode": "05"},    outputs by this service's names
     "omit": ["TransactionID"],          outputs left out of the answer
     "element": "VoidTransaction",       answer as this method's response
     "fail": "stall" | "status" | "not_xml" | "fault",
     "status": 500,                      HTTP status of "status" (empty body)
     "faultstring": "...",               text of "fault" (HTTP 500)
     "file": {"name": "q.xml", "scheme": "https", "host": "localhost",
              "after": 0, "never": false, "body": "<rows/>"},
     "location": "/etc/passwd",          a FileLocation given literally
     "deep": 100000}                     ResultMessage's text inside that many
                                         nested elements
A query's "file" is served from /files/<name> once it has been asked for
"after" times before ("never": not at all: 404 every time). Instead of a
literal "body", a file may be built from rows of the report elements:
    "transactions": [{"TransactionID": "T1", "CardLogo": "VISA"}, ...],
    "count": 10000,                      rows, the listed ones repeated
    "totals": [{"TransactionType": "ALL", "TransactionCount": 3}, ...],
    "not_xml": true                      a file that is not XML
A row holds the elements it names (any of the 43 transaction or 8 totals
element names), written in the service's element order; a totals count given
as a number is written with four decimals ("3.0000").

With "simulate": true (and no "answers" for a method) the service behaves as
the processor does and keeps what it did: every call gets a transaction id of
its own ("E000001", ...), an approval number of six digits, the date and time
of now, and its amount as it was sent. An amount whose cents are
"decline_cents" (default "51") is declined ("05", "DECLINED"), and so is
the n-th call of a method that "decline_nth" names ({"CreditCardSettle":
[2, 3]}: the second and third settlements, counted from 1). The n-th call
of a method that "stall_nth" names in the same way is done (approved, or
declined as above) and then never answered ("stall_seconds"). A void marks
the call it names, a time-out reversal the call of its reference. Gift cards
keep a balance each: an activation or balance increase adds the amount, a
credit adds, a charge takes it off (declined "51" when the balance is short);
every gift answer carries the balance. GetProcessorTotals answers the net of
the approved card calls not voided (charges and settlements less credits),
and the two query methods answer with files of the calls and of their totals
per transaction type. With "slow": <seconds> every call is answered that
long after it was recorded. With "gate": <a file's path> the file holds how
many calls, counted in the order they came, the service may answer; a later
one is done at once (the processor acts on it) but its answer waits until
the file lets it through ("slow" then its bound, 60 s without it): a test
holds one call's answer while it does what it must, then opens the gate.
"gate_methods": [names] gates only the calls of these methods (default:
every call).
"""

import os
import sys
import threading
import time
from decimal import Decimal, InvalidOperation
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler

import tls_peer
from peer_gate import gate_opened_for

NS = "https://efsnet.example/EFSnet2/"
SOAP_ENV = "http://schemas.xmlsoap.org/soap/envelope/"
BLANKS = " " * 37
CREDENTIALS = ["StoreID", "StoreKey", "ApplicationID"]


def inputs(count, named):
    """The names of a method's inputs: the named positions, "FieldN" for the rest."""
    return [named.get(i, "Field%d" % i) for i in range(1, count + 1)]


CARD = {2: "ReferenceNumber", 3: "CashierNumber", 4: "TransactionAmount",
        5: "SalesTaxAmount", 7: "AccountNumber", 8: "ExpirationMonth",
        9: "ExpirationYear", 10: "CardVerificationValue", 11: "Track1",
        12: "Track2", 14: "BillingAddress", 17: "BillingPostalCode"}
CREDIT = {2: "ReferenceNumber", 3: "CashierNumber", 4: "TransactionAmount",
          5: "SalesTaxAmount", 7: "AccountNumber", 8: "ExpirationMonth",
          9: "ExpirationYear", 10: "Track1", 11: "Track2", 20: "ClientIPAddress"}
DEBIT = {2: "ReferenceNumber", 3: "CashierNumber", 4: "TransactionAmount",
         5: "SalesTaxAmount", 6: "CashBackAmount", 8: "AccountNumber",
         9: "Track1", 10: "Track2", 11: "PIN", 12: "KeySerialNumber"}
DEBIT_CREDIT = {2: "ReferenceNumber", 3: "CashierNumber", 4: "TransactionAmount",
                5: "SalesTaxAmount", 7: "AccountNumber", 8: "Track1", 9: "Track2",
                10: "PIN", 11: "KeySerialNumber"}
GIFT = {2: "ReferenceNumber", 3: "CashierNumber", 4: "TransactionAmount",
        5: "SalesTaxAmount", 6: "AccountNumber", 7: "CardSecurityCode",
        8: "CardCheckDigits", 9: "Track1", 10: "Track2"}
GIFT_SHORT = {2: "ReferenceNumber", 3: "CashierNumber", 4: "TransactionAmount",
              5: "AccountNumber", 6: "CardSecurityCode", 7: "CardCheckDigits",
              8: "Track1", 9: "Track2"}
QUERY = {1: "DeliveryMethod", **{i: "Criterion%d" % (i - 1) for i in range(2, 44)}}

CARD_OUT = ["ResultCode", "ResultMessage", "TransactionID", "AVSResult", "CVVResult",
            "ApprovalNumber", "AuthorizationNumber", "TransactionDate", "TransactionTime"]
SHORT_OUT = ["ResultCode", "ResultMessage", "TransactionID", "TransactionDate",
             "TransactionTime"]
SETTLE_OUT = ["ResultCode", "ResultMessage", "TransactionID", "ApprovalNumber",
              "TransactionDate", "TransactionTime"]
DEBIT_OUT = ["ResultCode", "ResultMessage", "TransactionID", "ApprovalNumber",
             "AuthorizationNumber", "TransactionDate", "TransactionTime"]
GIFT_OUT = SHORT_OUT + ["BalanceAmount"]
RESULT_OUT = ["ResultCode", "ResultMessage"]
QUERY_OUT = ["RecordCount", "QueryStatus", "FileLocation"]

# Every method the client calls: its inputs after the credentials, its outputs.
METHODS = {
    "SystemCheck": ([], RESULT_OUT),
    "CreditCardCharge": (inputs(29, {**CARD, 29: "ClientIPAddress"}), CARD_OUT),
    "CreditCardAuthorize": (inputs(29, {**CARD, 29: "ClientIPAddress"}), CARD_OUT),
    "CreditCardVoiceAuthorize": (
        inputs(30, {**CARD, 29: "VoiceAuthorizationCode", 30: "ClientIPAddress"}),
        SHORT_OUT),
    "CreditCardSettle": (
        inputs(7, {1: "ReferenceNumber", 2: "CashierNumber", 3: "TransactionAmount",
                   4: "SalesTaxAmount", 5: "OriginalTransactionID",
                   6: "OriginalTransactionAmount", 7: "ClientIPAddress"}), SETTLE_OUT),
    "CreditCardCredit": (inputs(20, CREDIT), SETTLE_OUT),
    "DebitCardCharge": (inputs(32, {**DEBIT, 32: "ClientIPAddress"}), DEBIT_OUT),
    "DebitCardCredit": (inputs(23, {**DEBIT_CREDIT, 23: "ClientIPAddress"}), DEBIT_OUT),
    "GiftCardCharge": (inputs(27, {**GIFT, 27: "ClientIPAddress"}), GIFT_OUT),
    "GiftCardCredit": (inputs(19, {**GIFT, 19: "ClientIPAddress"}), GIFT_OUT),
    "GiftCardBalanceInquiry": (
        inputs(8, {2: "CashierNumber", 3: "AccountNumber", 4: "CardSecurityCode",
                   5: "CardCheckDigits", 6: "Track1", 7: "Track2", 8: "ClientIPAddress"}),
        GIFT_OUT),
    "GiftCardActivate": (inputs(9, GIFT_SHORT), GIFT_OUT),
    "GiftCardDeactivate": (inputs(9, GIFT_SHORT), GIFT_OUT),
    "GiftCardBalanceIncrease": (inputs(9, GIFT_SHORT), GIFT_OUT),
    "STARChek": (
        inputs(9, {2: "ReferenceNumber", 3: "CashierNumber", 4: "TransactionAmount",
                   6: "CheckAccountNumber", 7: "RoutingNumber", 8: "CheckNumber"}),
        SHORT_OUT),
    "VoidTransaction": (["TransactionID"], RESULT_OUT),
    "TimeOutReversal": (["ReferenceNumber", "TransactionAmount"], RESULT_OUT),
    "GetProcessorTotals": (inputs(2, {2: "ActivityPeriod"}),
                           RESULT_OUT + ["ProcessedAmount", "TotalsDetail"]),
    "QueryTransactions": (inputs(43, QUERY), QUERY_OUT),
    "QueryTransactionTotals": (inputs(43, QUERY), QUERY_OUT),
}


def escape(text):
    out = []
    for ch in text:
        if ch in "&<>\"" or ord(ch) < 32:
            out.append("&#%d;" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


def description(service, endpoint, omit):
    """The WSDL 1.1 document: document/literal, wrapped."""
    methods = [m for m in METHODS if m not in omit]
    parts = ['<?xml version="1.0" encoding="utf-8"?>',
             '<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/"'
             ' xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"'
             ' xmlns:s="http://www.w3.org/2001/XMLSchema"'
             ' xmlns:tns="%s" targetNamespace="%s">' % (NS, NS),
             '<wsdl:types><s:schema elementFormDefault="qualified" targetNamespace="%s">' % NS]
    for m in methods:
        ins, outs = METHODS[m]
        parts.append('<s:element name="%s"><s:complexType><s:sequence>' % m)
        for name in CREDENTIALS + ins + outs:
            parts.append('<s:element minOccurs="0" maxOccurs="1" name="%s" type="s:string"/>'
                         % name)
        parts.append('</s:sequence></s:complexType></s:element>')
        parts.append('<s:element name="%sResponse"><s:complexType><s:sequence>' % m)
        parts.append('<s:element minOccurs="1" maxOccurs="1" name="%sResult" type="s:int"/>' % m)
        for name in outs:
            parts.append('<s:element minOccurs="0" maxOccurs="1" name="%s" type="s:string"/>'
                         % name)
        parts.append('</s:sequence></s:complexType></s:element>')
    parts.append('</s:schema></wsdl:types>')
    for m in methods:
        parts.append('<wsdl:message name="%sSoapIn"><wsdl:part name="parameters" element="tns:%s"/>'
                     '</wsdl:message>' % (m, m))
        parts.append('<wsdl:message name="%sSoapOut"><wsdl:part name="parameters"'
                     ' element="tns:%sResponse"/></wsdl:message>' % (m, m))
    parts.append('<wsdl:portType name="EFSnet2Soap">')
    for m in methods:
        parts.append('<wsdl:operation name="%s"><wsdl:input message="tns:%sSoapIn"/>'
                     '<wsdl:output message="tns:%sSoapOut"/></wsdl:operation>' % (m, m, m))
    parts.append('</wsdl:portType>')
    parts.append('<wsdl:binding name="EFSnet2Soap" type="tns:EFSnet2Soap">'
                 '<soap:binding transport="http://schemas.xmlsoap.org/soap/http"'
                 ' style="document"/>')
    for m in methods:
        parts.append('<wsdl:operation name="%s"><soap:operation soapAction="%s%s"'
                     ' style="document"/><wsdl:input><soap:body use="literal"/></wsdl:input>'
                     '<wsdl:output><soap:body use="literal"/></wsdl:output></wsdl:operation>'
                     % (m, NS, m))
    parts.append('</wsdl:binding>')
    parts.append('<wsdl:service name="%s"><wsdl:port name="EFSnet2Soap" binding="tns:EFSnet2Soap">'
                 '<soap:address location="%s"/></wsdl:port></wsdl:service>' % (service, endpoint))
    parts.append('</wsdl:definitions>')
    return "\n".join(parts)


def envelope(body):
    return ('<?xml version="1.0" encoding="utf-8"?>'
            '<soap:Envelope xmlns:soap="%s"><soap:Body>%s</soap:Body></soap:Envelope>'
            % (SOAP_ENV, body))


def fault(text, code="soap:Client"):
    return envelope("<soap:Fault><faultcode>%s</faultcode><faultstring>%s</faultstring>"
                    "</soap:Fault>" % (code, escape(text)))


class Service:
    def __init__(self, script, record_path, port):
        self.script = script
        self.record_path = record_path
        self.port = port
        self.lock = threading.Lock()
        self.events = []
        self.taken = {}
        self.fetches = {}
        self.files = {}
        self.host = script.get("endpoint_host", "localhost")
        self.processor = (Processor(script.get("decline_cents", "51"), script.get("decline_nth", {}),
                                    script.get("stall_nth", {}))
                          if script.get("simulate") else None)

    def endpoint(self):
        return "%s://%s:%d/efsnet.asmx" % (self.script.get("endpoint_scheme", "https"),
                                           self.host, self.port)

    def record(self, element):
        with self.lock:
            self.events.append(element)
            self.write_record()

    def wait_for_gate(self, seconds):
        """Holds a call's answer until the gate's file lets it through,
        "slow" (or 60 s) its bound."""
        with self.lock:
            self.gated = getattr(self, "gated", 0) + 1
            number = self.gated
        deadline = time.monotonic() + (seconds or 60)
        while gate_opened_for(self.script["gate"]) < number and time.monotonic() < deadline:
            time.sleep(0.05)

    def record_outcome(self, call, answer):
        """What the call was answered, kept with it before the answer goes: the
        transaction id and the result code (a charge the processor made)."""
        outputs = answer.get("outputs", {})
        if "TransactionID" not in outputs and "ResultCode" not in outputs:
            return
        with self.lock:
            call.set("transaction", outputs.get("TransactionID", ""))
            call.set("result", outputs.get("ResultCode", ""))
            self.write_record()

    def write_record(self):
        root = ET.Element("record")
        root.extend(self.events)
        tmp = self.record_path + ".tmp"
        ET.ElementTree(root).write(tmp, encoding="utf-8", xml_declaration=True)
        os.replace(tmp, self.record_path)

    def next_answer(self, method, params=None):
        answers = self.script.get("answers", {})
        key = method if method in answers else "*"
        if key not in answers or not answers[key]:
            if self.processor is not None and params is not None:
                with self.lock:
                    return self.processor.answer(method, params, self)
            return {}
        with self.lock:
            n = self.taken.get(key, 0)
            self.taken[key] = n + 1
        return answers[key][min(n, len(answers[key]) - 1)]

    def location(self, spec, answer):
        if "location" in answer:
            return answer["location"]
        name = spec.get("name", "result.xml")
        with self.lock:
            self.files[name] = spec
        return "%s://%s:%d/files/%s" % (spec.get("scheme", "https"),
                                        spec.get("host", self.host), self.port, name)

    def fetch(self, name):
        """The body of a result file, or None while it is not there (yet)."""
        with self.lock:
            spec = self.files.get(name)
            count = self.fetches.get(name, 0)
            self.fetches[name] = count + 1
        served = spec is not None and not spec.get("never") and count >= spec.get("after", 0)
        self.record(ET.Element("fetch", name=name, served="1" if served else "0"))
        return file_body(spec) if served else None


TRANSACTION_ELEMENTS = [
    "StoreID", "ApplicationID", "TransactionID", "TerminalID", "TransactionType", "TransactionStatus",
    "TransactionDate", "TransactionTime", "ReferenceNumber", "CashierNumber", "TransactionAmount",
    "SalesTaxAmount", "CashBackAmount", "Currency", "AccountNumber", "ExpirationMonth", "ExpirationYear",
    "CardLogo", "RoutingNumber", "CheckNumber", "BillingName", "BillingAddress", "BillingCity",
    "BillingState", "BillingPostalCode", "BillingCountry", "BillingPhone", "BillingEmail", "ShippingName",
    "ShippingAddress", "ShippingCity", "ShippingState", "ShippingPostalCode", "ShippingCountry",
    "ShippingPhone", "ShippingEmail", "ShippingNumber", "ClientIPAddress", "OriginalTransactionID",
    "OriginalTransactionAmount", "SettlementDate", "AVSResponseCode", "CVVResponseCode"]
TOTALS_ELEMENTS = ["TransactionType", "TransactionCount", "ApprovedCount", "UsedCount", "DeclinedCount",
                   "ErrorCount", "PendingCount", "ApprovedAmount"]


def rows_file(root, row_name, elements, rows, text):
    out = ["<?xml version=\"1.0\" encoding=\"utf-8\"?><%s>" % root]
    for row in rows:
        out.append("<%s>" % row_name)
        for name in elements:
            if name in row:
                out.append("<%s>%s</%s>" % (name, escape(text(name, row[name])), name))
        out.append("</%s>" % row_name)
    out.append("</%s>" % root)
    return "".join(out)


def file_body(spec):
    """The text of a query's result file."""
    if spec.get("not_xml"):
        return "this is not XML <"
    if "transactions" in spec:
        listed = spec["transactions"]
        count = spec.get("count", len(listed))
        rows = [listed[i % len(listed)] for i in range(count)] if listed else []
        return rows_file("Transactions", "Transaction", TRANSACTION_ELEMENTS, rows, lambda n, v: str(v))
    if "totals" in spec:
        def total_text(name, value):
            if name in TOTALS_ELEMENTS[1:7] and isinstance(value, int):
                return "%d.0000" % value
            return str(value)
        return rows_file("Totals", "Total", TOTALS_ELEMENTS, spec["totals"], total_text)
    return spec.get("body", "<rows/>")


CARD_CHARGES = ("CreditCardCharge", "CreditCardSettle", "CreditCardVoiceAuthorize", "DebitCardCharge")
CARD_CREDITS = ("CreditCardCredit", "DebitCardCredit")
GIFT_ADDS = ("GiftCardActivate", "GiftCardBalanceIncrease", "GiftCardCredit")


def money(text):
    try:
        return Decimal((text or "0").strip() or "0")
    except InvalidOperation:
        return Decimal(0)


class Processor:
    """What the simulated processor did: its calls, their outcomes and the gift balances."""

    def __init__(self, decline_cents, decline_nth=None, stall_nth=None):
        self.decline_cents = decline_cents
        self.decline_nth = decline_nth or {}
        self.stall_nth = stall_nth or {}
        self.counted = {}
        self.calls = []
        self.gift = {}

    def answer(self, method, params, service):
        amount = money(params.get("TransactionAmount"))
        number = len(self.calls) + 1
        now = time.localtime()
        outputs = {"TransactionID": "E%06d" % number, "ApprovalNumber": "%06d" % (100000 + number),
                   "AuthorizationNumber": "%06d" % (100000 + number),
                   "TransactionDate": time.strftime("%Y%m%d", now), "TransactionTime": time.strftime("%H%M%S", now),
                   "AVSResult": "Y", "CVVResult": "M", "ResultCode": "00", "ResultMessage": "APPROVED"}
        status = "APPROVED"
        self.counted[method] = self.counted.get(method, 0) + 1
        if (("%.2f" % amount).endswith("." + self.decline_cents)
                or self.counted[method] in self.decline_nth.get(method, [])):
            status = "DECLINED"
            outputs.update({"ResultCode": "05", "ResultMessage": "DECLINED", "ApprovalNumber": "",
                            "AuthorizationNumber": ""})
        account = params.get("AccountNumber", "")
        if method.startswith("GiftCard") and status == "APPROVED":
            balance = self.gift.get(account, Decimal(0))
            if method in GIFT_ADDS:
                balance += amount
            elif method == "GiftCardCharge":
                if amount > balance:
                    status = "DECLINED"
                    outputs.update({"ResultCode": "51", "ResultMessage": "INSUFFICIENT FUNDS",
                                    "ApprovalNumber": "", "AuthorizationNumber": ""})
                else:
                    balance -= amount
            elif method == "GiftCardDeactivate":
                balance = Decimal(0)
            if status == "APPROVED":
                self.gift[account] = balance
            outputs["BalanceAmount"] = "%.2f" % self.gift.get(account, Decimal(0))
        if method == "VoidTransaction":
            for call in self.calls:
                if call["id"] == params.get("TransactionID") and call["status"] == "APPROVED":
                    call["status"] = "VOIDED"
                    if call["method"].startswith("GiftCard") and call["account"] in self.gift:
                        sign = -1 if call["method"] in GIFT_ADDS else 1
                        self.gift[call["account"]] += sign * call["amount"]
        if method == "TimeOutReversal":
            for call in self.calls:
                if call["reference"] == params.get("ReferenceNumber") and call["status"] == "APPROVED":
                    call["status"] = "REVERSED"
        if method == "GetProcessorTotals":
            net = sum((c["amount"] if c["method"] in CARD_CHARGES else -c["amount"]) for c in self.calls
                      if c["status"] == "APPROVED" and c["method"] in CARD_CHARGES + CARD_CREDITS)
            outputs["ProcessedAmount"] = "%.2f" % net
            outputs["TotalsDetail"] = "%d calls" % len(self.calls)
        answer = {"outputs": outputs}
        if self.counted[method] in self.stall_nth.get(method, []):
            answer["fail"] = "stall"
        if method in ("QueryTransactions", "QueryTransactionTotals"):
            name = "sim-%d.xml" % number
            answer["file"] = {"name": name, **self.report(method)}
        if method not in ("QueryTransactions", "QueryTransactionTotals", "GetProcessorTotals", "SystemCheck"):
            self.calls.append({"id": outputs["TransactionID"], "method": method, "amount": amount,
                               "reference": params.get("ReferenceNumber", ""), "account": account,
                               "status": status, "date": time.strftime("%y%m%d", now),
                               "time": time.strftime("%H%M%S", now)})
        return answer

    def report(self, method):
        if method == "QueryTransactions":
            rows = [{"TransactionID": c["id"], "TransactionType": c["method"], "TransactionStatus": c["status"],
                     "TransactionDate": c["date"], "TransactionTime": c["time"],
                     "ReferenceNumber": c["reference"], "TransactionAmount": "%.2f" % c["amount"],
                     "AccountNumber": c["account"], "CardLogo": "VISA" if c["account"].startswith("4") else ""}
                    for c in self.calls]
            return {"transactions": rows}
        totals = {}
        for c in self.calls:
            t = totals.setdefault(c["method"], {"TransactionType": c["method"], "TransactionCount": 0,
                                                "ApprovedCount": 0, "DeclinedCount": 0, "ApprovedAmount": Decimal(0)})
            t["TransactionCount"] += 1
            if c["status"] == "APPROVED":
                t["ApprovedCount"] += 1
                t["ApprovedAmount"] += c["amount"]
            elif c["status"] == "DECLINED":
                t["DeclinedCount"] += 1
        rows = []
        for t in totals.values():
            t["ApprovedAmount"] = "%.2f" % t["ApprovedAmount"]
            rows.append(t)
        return {"totals": rows}


def check_call(method, action, names, values):
    """The problem with a call, or an empty text."""
    if method not in METHODS:
        return "Unknown method %s" % method
    ins, outs = METHODS[method]
    if action != NS + method:
        return "SOAPAction %s does not name %s" % (action, method)
    expected = CREDENTIALS + ins + outs
    if names[:3] != CREDENTIALS:
        return "The credentials StoreID, StoreKey and ApplicationID must come first"
    if len(names) != len(expected):
        return "%s takes %d parameters, %d sent" % (method, len(expected), len(names))
    for position, (got, want) in enumerate(zip(names, expected), 1):
        if got != want:
            return "Parameter %d of %s is %s, not %s" % (position, method, want, got)
    for name, value in zip(names[len(names) - len(outs):], values[len(values) - len(outs):]):
        if value != BLANKS:
            return "Output %s of %s was not sent as 37 blanks" % (name, method)
    return ""


class Handler(BaseHTTPRequestHandler):
    server_version = "EFSnet2/1.0"

    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="text/xml; charset=utf-8"):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        service = self.server.service
        if self.path.lower() == "/efsnet.asmx?wsdl":
            service.record(ET.Element("description"))
            script = service.script
            self.reply(200, description(script.get("service", "EFSnet2"), service.endpoint(),
                                        script.get("omit", [])))
            return
        if self.path.startswith("/files/"):
            body = service.fetch(self.path[len("/files/"):])
            if body is not None:
                self.reply(200, body)
            else:
                self.reply(404, "not yet", "text/plain")
            return
        service.record(ET.Element("get", path=self.path))
        self.reply(404, "not here", "text/plain")

    def do_POST(self):
        service = self.server.service
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        action = self.headers.get("SOAPAction", "").strip('"')
        call = ET.Element("call", action=action)
        try:
            root = ET.fromstring(body)
            wrapper = list(root.find("{%s}Body" % SOAP_ENV))[0]
        except (ET.ParseError, TypeError, IndexError):
            call.set("refused", "The request is not a SOAP envelope")
            service.record(call)
            self.reply(500, fault(call.get("refused")))
            return
        method = wrapper.tag.split("}")[-1]
        call.set("method", method)
        names, values = [], []
        for child in wrapper:
            names.append(child.tag.split("}")[-1])
            values.append(child.text or "")
            ET.SubElement(call, "param", name=names[-1]).text = values[-1]
        problem = ""
        if wrapper.tag != "{%s}%s" % (NS, method):
            problem = "%s is not in the namespace %s" % (method, NS)
        if not problem and not self.headers.get("Content-Type", "").startswith("text/xml"):
            problem = "The request is not text/xml"
        problem = problem or check_call(method, action, names, values)
        if problem:
            call.set("refused", problem)
            service.record(call)
            self.reply(500, fault(problem))
            return
        service.record(call)
        slow = float(service.script.get("slow", 0))
        gated = "gate" in service.script and method in service.script.get("gate_methods", [method])
        if not gated:
            time.sleep(slow)
        answer = service.next_answer(method, dict(zip(names, values)))
        service.record_outcome(call, answer)
        if gated:
            service.wait_for_gate(slow)
        self.answer(method, answer)

    def answer(self, method, a):
        service = self.server.service
        fail = a.get("fail")
        if fail == "stall":
            time.sleep(service.script.get("stall_seconds", 30))
            return
        if fail == "status":
            self.reply(a.get("status", 500), "", "text/plain")
            return
        if fail == "not_xml":
            self.reply(200, "this is not XML <")
            return
        if fail == "fault":
            self.reply(500, fault(a.get("faultstring", "Server error"), "soap:Server"))
            return
        outs = METHODS[method][1]
        values = {name: "%s-%s" % (method, name) for name in outs}
        values["ResultCode"] = "00"
        values["ResultMessage"] = "APPROVED"
        if "FileLocation" in outs:
            values["FileLocation"] = service.location(a.get("file", {}), a)
        values.update(a.get("outputs", {}))
        element = a.get("element", method)
        result = a.get("result", str(a.get("code", 0)))
        body = ['<%sResponse xmlns="%s"><%sResult>%s</%sResult>'
                % (element, NS, element, escape(result), element)]
        deep = a.get("deep", 0)
        for name in outs:
            if name not in a.get("omit", []):
                text = escape(values[name])
                if deep and name == "ResultMessage":
                    text = "<x>" * deep + text + "</x>" * deep
                body.append("<%s>%s</%s>" % (name, text, name))
        body.append("</%sResponse>" % element)
        self.reply(200, envelope("".join(body)))


def main():
    args, script = tls_peer.arguments()
    return tls_peer.serve(args.cert, args.key, args.port_file, Handler,
                          lambda port: Service(script, args.record, port), script.get("port", 0))


if __name__ == "__main__":
    sys.exit(main())
