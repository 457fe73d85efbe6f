#pragma once
// The wordings of the passport-office certificates, as plain functions of a
// resident's row: the resident lists (five column sets A to E), the line a
// resident shows in the list, the identity-document text, the family lines
// with the minor mark, the child and applicant sentences. Dates print as
// "dd.MM.yyyy", a NULL date as nothing.
#include <QDate>
#include <QString>
#include <QStringList>

namespace fb {
class Query;
}

namespace passport {

// Which columns and joins a resident list reads.
enum class ResidentVariant {
    A, // kinship, residence type
    B, // + identity document, residence type key
    C, // + identity document, reason of leaving
    D, // + identity document
    E, // + identity document, nationality and place of birth
};

// One resident of the account as the certificates read it.
struct CertificateResident {
    int npp = 0;
    QString surname, name, patronymic;
    int sex = -1; // 0 man, 1 woman, anything else neither
    QDate birth, registered, left;
    QString docKind, docSeries, docNumber, docIssuer;
    QDate docDate;
    int residenceTypeNpp = -1;
    QString residenceType, kinship, leaveReason;
    int payer = 0; // GILEC_EPD
    QString country, region, district, settlementType, settlement, birthPlace;

    static CertificateResident fromQuery(const fb::Query &q);
    // Surname, blank, first name, blank, patronymic (blanks kept for empty parts).
    QString fio() const;
    // The name in the dative.
    QString dative() const;
};

// The resident query of a variant for one account (bound parameter 1), the
// archived ones left out, ordered by the kinship code; with
// `withoutResident`, a second bound parameter leaves that resident out.
QString residentListSql(ResidentVariant variant, bool withoutResident = false);

// "<surname> <name> <patronymic>  <key> <residence type> <kinship>"; in
// variant C the reason of leaving follows the kinship directly.
QString certificateResidentLine(const CertificateResident &r, ResidentVariant variant);

// "<kind> <series> <number> от <date of issue>".
QString identityDocumentText(const CertificateResident &r);

// Whether the resident of that birth date is still a minor on `today`: up
// to and including the 18th birthday.
bool isMinorOn(const QDate &birth, const QDate &today);

// One co-resident line of the family-composition certificate.
QString familyLine(const CertificateResident &r, const QString &relation, const QDate &today);
// "on2" of the family-composition certificate: the heading and the lines
// joined by carriage returns, or the sentence of no co-residents.
QString familyCompositionText(bool female, const QStringList &lines);

// One recorded change of a resident, as the certificate of changes reads it.
struct NameChange {
    QDate date; // GILSMENAFIO_DATAREG
    QString oldSurname, oldName, oldPatronymic;
    QString surname, name, patronymic; // a change without a new surname is no change of name
    bool maleToFemale = false;         // GILSMENAFIO_POLMG = 1
};
// The wording of the certificate of changes ("on2"): whether the resident
// changed the names or the sex, and the history of each, oldest first,
// entries joined by CR.
QString nameChangeText(bool female, const QList<NameChange> &changes);

// The child sentences ("rebenok"); empty for a sex other than 0 or 1.
QString childBirthText(const CertificateResident &child);
QString childRegistrationText(const CertificateResident &child, const QString &previousAddress);
// The word after a name in the dative that says where the person lives:
// "проживающему" for a man (sex 0), "проживающей" for a woman (1), and
// "проживающему(ей)" while the sex is not known.
QString livingDative(int sex);
// The applicant sentences ("komu") of the two child messages; empty for a
// sex other than 0 or 1.
QString birthApplicantText(const CertificateResident &r, const QString &address);
QString registrationApplicantText(const CertificateResident &r, const QString &address);

} // namespace passport
