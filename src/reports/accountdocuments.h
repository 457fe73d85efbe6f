#pragma once
// The wordings of the account editor's "Отчеты" documents, as plain
// functions of rows already read: resident lines of the check list, the
// recipient text "komu" and the wording variables of the certificates, the
// balance-value certificate's room texts, the reconciliation range, and the
// values of the debtor claim and notice. No window and no database here.
#include "platform/decimal.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace reports {

// One resident as the commands read it.
struct DocumentResident {
    int npp = 0;
    QString surname, givenName, patronymic;
    QString residenceType; // TIPPROG_NAME
    QString kinship;       // RODSTVO_NAME
    bool archived = false;
    int sex = -1; // 0 man, 1 woman, anything else unknown
    QDate birth;
    QString docKind, docSeries, docNumber, docIssuer;
    QDate docDate;
    QDate membershipDate; // GILEC_TSJB_DATE
    int shareNpp = -1;
    int tenure = -1; // GILEC_PRVLAD: 0 tenant, 1 owner

    // "<surname> <given name> <patronymic>": what a document names.
    QString fio() const;
};

// The check list's line of a resident:
//   WithKey     "Иванов Иван Иванович  12 постоянно плательщик"
//   WithoutKey  "Иванов Иван Иванович  постоянно плательщик"
//   Blanks      "Иванов Иван Иванович 12 постоянно плательщик"
// and " АРХИВ" for a resident kept in the archive.
enum class ResidentLineForm { WithKey, WithoutKey, Blanks };
QString documentResidentLine(const DocumentResident &r, ResidentLineForm form);

// "<document kind> серия <s> номер <n> выдан <issuer> <dd.MM.yyyy>"; empty
// when the resident has no document kind.
QString documentWording(const DocumentResident &r);

// The certificates for a resident and for the municipal housing committee.
enum class ResidentCertificate {
    NoDebt,      // "Справка об отсутствии задолженности"
    Payment,     // "Справка об оплате коммунальных услуг"
    Municipal,   // "Справка в комитет муниципального жилья"
};

// "komu": every ticked resident's name in the dative (names only, never the
// key, residence or kinship), joined by ", ", each followed by what the
// certificate adds (" - " and the kinship; ", д.р. " with the birth date and
// the document).
QString recipientText(ResidentCertificate which, const QList<DocumentResident> &ticked);

// "on1"/"on2": by the sex of one resident, the plural for two or more; both
// empty for one resident of unknown sex.
QPair<QString, QString> residentWording(ResidentCertificate which, const QList<DocumentResident> &ticked);

// The subsidy charges certificate: "komu" is the first ticked resident's
// name in the dative (the name only) with ", наниматель " or ", собственник "
// by the tenure; "lgoti" the benefit names joined by ", ", or "льгот нет".
QString subsidyRecipientText(const DocumentResident &first);
QString benefitNamesText(const QStringList &names);

// Balance-value certificate.
QString balanceRecipientText(const QList<DocumentResident> &ticked);
// "on1" and "on3"; empty for one resident of unknown sex.
QPair<QString, QString> balanceWording(const QList<DocumentResident> &ticked);
// "c 01.02.2003" (a Latin c) of the resident ticked last; empty without a date.
QString membershipText(const QList<DocumentResident> &ticked);
// "3(трех)"; above 10 the count alone; empty for 0 or less.
QString roomCountText(int count);
// "3 комнат, тип - жилая, жилая, жилая, кухни, лоджии, раздельного санузела".
// balcony: 1 balcony, 2 loggia; separateBathroom: 1 separate, 0 combined.
QString roomsWording(int count, const QStringList &roomTypes, qint64 balcony, qint64 separateBathroom,
                     const Decimal &utilityArea);
// "1234,50 руб."; empty for zero.
QString roublesText(const Decimal &v);
// "12,30": two decimals and the decimal comma.
QString areaText(const Decimal &v);

// Reconciliation range of months (from 0) of the period dialog: the first day
// of the first month and the last day of the last.
QPair<QDate, QDate> reconcileRange(int monthFrom, int yearFrom, int monthTo, int yearTo);
// "dola": the whole account below 1, else the share line's text.
QString shareLineText(int shareNpp, const QString &lineText);

// Subsidy-centre answer: an amount rounded to the kopeck in words, with its
// minus ("Минус ...").
QString amountInWords(const Decimal &v);

// Debtor claim (0) and notice (1).
struct DebtorOrganisation {
    QString name, address, director, directorPost, accountant, phone;
};
struct DebtorAccount {
    int flat = 0;
    QString flatLetter;
    QString addressShort;
    QStringList owners; // "Иванов И. П."
};
// "[s8]" roubles and "[s9]" kopecks of the debt rounded to the kopeck.
QPair<QString, QString> roublesAndKopecks(const Decimal &debt);
// "1-ое мая 2011 г."; month 1..12.
QString firstOfMonthText(int month, int year);
// The placeholders in the order they are filled; the office's phone fills
// "[s10]" of both kinds.
QList<QPair<QString, QString>> debtorNoticeValues(int kind, const DebtorOrganisation &org, const DebtorAccount &account,
                                                  int month, int year, const Decimal &debt);
// The marks whose sentences a document leaves out: "[s10]" ("Справки по
// телефону [s10].") when the office has no phone.
QStringList debtorNoticeSentencesLeftOut(const DebtorOrganisation &org);
// What a claim or notice says of a debt that is none (an account that owes
// nothing or has paid ahead); empty when there is a debt to claim.
QString noDebtText(int kind, const QString &accountNumber, const Decimal &debt);
// The documents that can say an account owes nothing: the certificate of no
// debt, and the subsidy certificate printed with a nil debt ("Задолженность
// отсутствует").
enum class NoDebtDocument { Certificate, SubsidyCertificate };
// The question before a document saying no debt for an account that owes
// something (the debt as the claims count it), naming the debt; empty when
// it owes nothing. "Да" prints the document as saying no debt.
QString debtBeforeNoDebtCertificateText(const QString &accountNumber, const Decimal &debt,
                                        NoDebtDocument document = NoDebtDocument::Certificate);
// "pretenzia" / "Uvedomlenie".
QString debtorNoticeStem(int kind);

} // namespace reports
