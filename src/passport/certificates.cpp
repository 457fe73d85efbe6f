#include "certificates.h"

#include "certificatesettings.h"
#include "certificatetexts.h"
#include "marktexts.h"
#include "platform/fbdb.h"
#include "platform/formwidgets.h"
#include "platform/messages.h"
#include "platform/reportengine.h"
#include "platform/reportpreview.h"
#include "residentchoice.h"
#include "shell/accounttexts.h"
#include "shell/appcontext.h"
#include "shell/reportlookup.h"
#include "shell/smalldialogs.h"
#include "shell/windowregistry.h"

#include <QLineEdit>
#include <optional>

namespace passport {

std::function<QDate()> CertificateToday = [] { return QDate::currentDate(); };

const QList<CertificateCommand> &certificateCommands()
{
    static const QList<CertificateCommand> list{
        {CertificateKind::SprSostSemi, "N10", QStringLiteral("Справка о составе семьи"), QStringLiteral("SprSostSemi")},
        {CertificateKind::SprSMestaJit, "N11", QStringLiteral("Справка с места жительства"), QStringLiteral("SprSMestaJit")},
        {CertificateKind::SprOProjSUmershem, "N13", QStringLiteral("Справка о проживании с умерщим"),
         QStringLiteral("SprOProjSUmershem")},
        {CertificateKind::SprObUmershem, "N12", QStringLiteral("Справка об умершем"), QStringLiteral("SprObUmershem")},
        {CertificateKind::SprZamenaPasp, "N14", QStringLiteral("Справка о замене паспорта"), QStringLiteral("SprZamenaPasp")},
        {CertificateKind::SprOformlPasp, "N15", QStringLiteral("Справка об оформлении паспорта"),
         QStringLiteral("SprOformlPasp")},
        {CertificateKind::SprORojdReb, "N16", QStringLiteral("Сообщение о рождении ребенка"), QStringLiteral("SprORojdReb")},
        {CertificateKind::SprORegReb, "N17", QStringLiteral("Сообщение о регистрации ребенка"), QStringLiteral("SprORegReb")},
        {CertificateKind::SprPrizivniku, "N18", QStringLiteral("Справка о совместно проживающих (для призывников)"),
         QStringLiteral("SprPrizivniku")},
        {CertificateKind::SprSmenaFioPol, "N28", QStringLiteral("Справка о замене ФИО, пола"),
         QStringLiteral("SprSmenaFioPol")},
    };
    return list;
}

CertificateState &certificateState()
{
    static CertificateState s;
    return s;
}

namespace {

const QString kAttention = QStringLiteral("Внимание");

void say(const QString &text, QWidget *parent)
{
    msg::show(kAttention, text, msg::Icon::Warning, int(msg::Button::Ok), parent);
}

bool askQuestion(const QString &text, QWidget *parent)
{
    return msg::show(QStringLiteral("ВНИМАНИЕ"), text, msg::Icon::Question, int(msg::Button::Yes) | int(msg::Button::No),
                     parent)
           == msg::Button::Yes;
}

report::Variables &vars()
{
    return app().reportVars;
}

void setVar(const char *name, const QString &value)
{
    vars().insert(QString::fromLatin1(name), value);
}

// The residents of a list, read at once (the check list's item i is row i).
QList<CertificateResident> readResidents(ResidentVariant variant, int lsNpp, int without = 0)
{
    fb::Database &db = app().IBDatabase1;
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(residentListSql(variant, without != 0));
    q.setParam(0, lsNpp);
    if (without != 0)
        q.setParam(1, without);
    q.open();
    QList<CertificateResident> rows;
    for (q.first(); !q.eof(); q.next())
        rows << CertificateResident::fromQuery(q);
    tr.commit();
    return rows;
}

// Shows the residents in the check list with the single choice; the ticked
// ones in list order, nullopt when the list was cancelled.
std::optional<QList<CertificateResident>> tickResidents(ResidentVariant variant, int lsNpp)
{
    const QList<CertificateResident> rows = readResidents(variant, lsNpp);
    QStringList lines;
    QList<int> keys;
    for (const CertificateResident &r : rows) {
        lines << certificateResidentLine(r, variant);
        keys << r.npp;
    }
    const std::optional<QList<int>> ticked = tickLines(lines, keys);
    if (!ticked)
        return std::nullopt;
    QList<CertificateResident> chosen;
    for (int i : *ticked)
        chosen << rows[i];
    return chosen;
}

// "Настройка справки"; false when it was cancelled.
enum class Requester { Locked, Typed, PassportPanel };
bool askSettings(Requester requester, QWidget *)
{
    return showCertificateSettings(requester == Requester::Typed, requester == Requester::PassportPanel);
}

QString registeredSentence(const CertificateResident &r)
{
    if (r.sex == 0)
        return QStringLiteral("он зарегистрирован с ") + dateText(r.registered);
    if (r.sex == 1)
        return QStringLiteral("она зарегистрирована с ") + dateText(r.registered);
    return {};
}

QString datedName(const CertificateResident &r)
{
    return r.dative() + QStringLiteral(" д.р. ") + dateText(r.birth);
}

// A further ticked resident: the name joins the requester text, "on1"
// speaks of them all with this resident's date.
void addFurther(QString &komu, const CertificateResident &r)
{
    komu += QStringLiteral(", ") + datedName(r);
    setVar("on1", QStringLiteral("они зарегистрированы с ") + dateText(r.registered));
}

// The step most certificates share: "Укажите кому выдается справка", the
// residents of the variant ticked in the check list; the first ticked one is
// the requester, each further one joins `komu` (addFurther). `each` sees
// every ticked resident in list order (a further one after it joined) and
// may end the command by returning false. False when the list was cancelled
// or `each` refused.
bool chooseRequesters(ResidentVariant variant, int lsNpp, QString &komu,
                      const std::function<bool(const CertificateResident &, bool first)> &each, QWidget *parent)
{
    say(QString::fromUtf8(kWhomText), parent);
    const auto ticked = tickResidents(variant, lsNpp);
    if (!ticked)
        return false;
    for (int i = 0; i < ticked->size(); ++i) {
        const CertificateResident &r = ticked->at(i);
        if (i > 0)
            addFurther(komu, r);
        if (each && !each(r, i == 0))
            return false;
    }
    return true;
}

void setOrganisation(bool withAddress, int lsNpp)
{
    fb::Database &db = app().IBDatabase1;
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" T_ASSIST.*, "), QStringLiteral(" STREET_NAME, "),
                         QStringLiteral(" TIPSTREET_NAME "), QStringLiteral(" from "), QStringLiteral(" T_ASSIST "),
                         QStringLiteral(" left join S_STREET on (ASSIST_STREET_ID=STREET_NPP) "),
                         QStringLiteral(" left join S_TIPSTREET on (STREET_TIPSTREET_ID=TIPSTREET_NPP) "),
                         QStringLiteral(" order by ASSIST_NPP ")}
                 .join(QLatin1Char('\n')));
    q.open();
    auto text = [&](const char *c) { return q.isEmpty() ? QString() : q.field(QString::fromLatin1(c)).toString(); };
    setVar("org", text("ASSIST_NAMEFULL"));
    if (withAddress)
        setVar("adres", AccountAddress(lsNpp));
    setVar("directorfio", text("ASSIST_DIREKTOR"));
    setVar("directordolj", text("ASSIST_DIREKTORDOLJ"));
    tr.commit();
}

// The relation of a co-resident to the certificate's resident, as the
// kinship register keeps it ("" when it has none).
QString registeredRelation(int certificateResident, int coResident)
{
    fb::Database &db = app().IBDatabase1;
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(QStringList{QStringLiteral(" select "), QStringLiteral(" T_NESDETI.*, "), QStringLiteral(" POL_NAME, "),
                         QStringLiteral(" RODSTVO_NAME "), QStringLiteral(" from "), QStringLiteral(" T_NESDETI "),
                         QStringLiteral(" left join S_POL on (NESDETI_POL_ID=POL_NPP) "),
                         QStringLiteral(" left join S_RODSTVO on (NESDETI_RODSTVO_ID=RODSTVO_NPP) "),
                         QStringLiteral(" where "), QStringLiteral(" (NESDETI_GILEC_ID= ?) "),
                         QStringLiteral(" and (NESDETI_GILECLS_ID= ?) "), QStringLiteral(" order by NESDETI_NPP ")}
                 .join(QLatin1Char('\n')));
    q.setParam(0, certificateResident);
    q.setParam(1, coResident);
    q.open();
    const QString relation = q.isEmpty() ? QString() : q.field(QStringLiteral("RODSTVO_NAME")).toString() + QStringLiteral(" - ");
    tr.commit();
    return relation;
}

// The variables each certificate's template prints.
QStringList printedVariables(CertificateKind kind)
{
    switch (kind) {
    case CertificateKind::SprSostSemi:
    case CertificateKind::SprOProjSUmershem:
    case CertificateKind::SprObUmershem:
    case CertificateKind::SprSmenaFioPol:
        return {"kuda_spr", "komu", "on1", "on2", "org", "adres", "directorfio", "directordolj"};
    case CertificateKind::SprZamenaPasp:
        return {"kuda_spr", "komu", "prog", "on1", "on2", "org", "adres", "directorfio", "directordolj"};
    case CertificateKind::SprSMestaJit:
        return {"kuda_spr", "komu", "on1", "on2", "on3", "org", "adres", "directorfio", "directordolj"};
    case CertificateKind::SprOformlPasp:
        return {"kuda_spr", "komu", "on1", "on2", "org", "adres", "directorfio", "directordolj"};
    case CertificateKind::SprORojdReb:
    case CertificateKind::SprORegReb:
        return {"kuda_spr", "rebenok", "komu", "org", "directorfio", "directordolj"};
    case CertificateKind::SprPrizivniku:
        return {"komu", "org", "directorfio", "directordolj"};
    }
    return {};
}

CertificateShower &certificateShower()
{
    static CertificateShower shower;
    return shower;
}

// The certificate's pages, by the account editor's report engine: its
// kind is the certificate's stem, its template "<stem>.rpt".
report::PreviewWindow *showCertificate(const QString &kind, const QString &templateStem, int lsNpp, QWidget *parent)
{
    certificateState().AccountReportKind = kind;
    if (!certificateShower())
        return nullptr;
    return certificateShower()(kind, templateStem, lsNpp, certificateState().CertificateResidentNpp, parent);
}

// The resident's recorded changes, oldest first.
QList<NameChange> readNameChanges(int resident)
{
    fb::Database &db = app().IBDatabase1;
    fb::Transaction tr(&db);
    fb::Query q(&db, &tr);
    q.setSql(QStringLiteral(" select * from T_GILSMENAFIO where GILSMENAFIO_GILEC_ID = ? "
                            " order by GILSMENAFIO_DATAREG, GILSMENAFIO_NPP "));
    q.setParam(0, resident);
    q.open();
    QList<NameChange> out;
    auto text = [&q](const char *c) { return q.field(QString::fromLatin1(c)).toString(); };
    for (q.first(); !q.eof(); q.next()) {
        NameChange c;
        c.date = q.field(QStringLiteral("GILSMENAFIO_DATAREG")).toDate();
        c.oldSurname = text("GILSMENAFIOS_NAMEF");
        c.oldName = text("GILSMENAFIOS_NAMEI");
        c.oldPatronymic = text("GILSMENAFIOS_NAMEO");
        c.surname = text("GILSMENAFIO_NAMEF");
        c.name = text("GILSMENAFIO_NAMEI");
        c.patronymic = text("GILSMENAFIO_NAMEO");
        c.maleToFemale = q.field(QStringLiteral("GILSMENAFIO_POLMG")).toInt() == 1;
        out << c;
    }
    tr.commit();
    return out;
}

} // namespace

void setCertificateShower(CertificateShower shower)
{
    certificateShower() = std::move(shower);
}

report::PreviewWindow *runCertificate(CertificateKind kind, int lsNpp, QWidget *parent)
{
    const CertificateCommand *command = nullptr;
    for (const CertificateCommand &c : certificateCommands())
        if (c.kind == kind)
            command = &c;
    if (!command)
        return nullptr;
    for (const QString &v : printedVariables(kind))
        vars().insert(v, QString());

    using K = CertificateKind;
    QString komu;
    // Steps 1 to 3: the first message and the settings.
    switch (kind) {
    case K::SprSostSemi:
    case K::SprSMestaJit:
    case K::SprOProjSUmershem:
    case K::SprZamenaPasp:
    case K::SprSmenaFioPol:
        say(QStringLiteral("Укажите куда выдается справка"), parent);
        break;
    case K::SprObUmershem:
    case K::SprORojdReb:
        say(QStringLiteral("Укажите куда и кому выдается справка"), parent);
        break;
    case K::SprORegReb:
        say(QStringLiteral("Укажите куда и кму выдается справка"), parent);
        break;
    case K::SprOformlPasp:
        say(QStringLiteral("Заполните следующие реквизиты справки справка"), parent);
        break;
    case K::SprPrizivniku:
        say(QStringLiteral("Укажите кому выдается справка"), parent);
        break;
    }
    if (kind != K::SprPrizivniku) {
        const Requester requester = kind == K::SprObUmershem   ? Requester::Typed
                                    : kind == K::SprOformlPasp ? Requester::PassportPanel
                                                               : Requester::Locked;
        if (!askSettings(requester, parent))
            return nullptr;
        setVar("kuda_spr", kind == K::SprOformlPasp ? QString() : ANastroikaSpravka()->Kuda->text());
    }

    switch (kind) {
    case K::SprSostSemi: {
        bool female = false;
        const auto requester = [&](const CertificateResident &r, bool first) {
            if (first) {
                female = r.sex == 1;
                certificateState().CertificateResidentNpp = r.npp;
                komu = datedName(r);
                if (r.sex == 0 || r.sex == 1)
                    setVar("on1", registeredSentence(r));
            }
            return true;
        };
        if (!chooseRequesters(ResidentVariant::A, lsNpp, komu, requester, parent))
            return nullptr;
        setVar("komu", komu);
        const int resident = certificateState().CertificateResidentNpp;
        const QDate today = CertificateToday();
        QStringList lines;
        for (const CertificateResident &co : readResidents(ResidentVariant::A, lsNpp, resident)) {
            QString relation = registeredRelation(resident, co.npp);
            if (relation.isEmpty() && co.payer == 1)
                relation = co.kinship + QStringLiteral(" - ");
            lines << familyLine(co, relation, today);
        }
        setVar("on2", familyCompositionText(female, lines));
        setOrganisation(true, lsNpp);
        break;
    }
    case K::SprSMestaJit: {
        QString note;
        const auto requester = [&](const CertificateResident &r, bool first) {
            if (first) {
                const bool hasDocument = !r.docKind.isEmpty() || !r.docSeries.isEmpty() || !r.docNumber.isEmpty()
                                         || (r.docDate.isValid() && r.docDate > QDate(1900, 1, 1));
                setVar("on2", hasDocument ? identityDocumentText(r) : QString());
                certificateState().CertificateResidentNpp = r.npp;
            }
            if (r.residenceTypeNpp == 4 || r.residenceType == QLatin1String("Без регистрации")) {
                if (!askQuestion(QStringLiteral("Жилец %1 БЕЗ РЕГИСТРАЦИИ. Вывести жильца в справку?").arg(r.fio()), parent))
                    return false;
                if (askQuestion(
                        QStringLiteral("Вывести сообщение в справке о том, что жильц %1 БЕЗ РЕГИСТРАЦИИ?").arg(r.fio()),
                        parent))
                    note += r.fio() + QStringLiteral(" без регистрации.");
            }
            if (first) {
                komu = datedName(r);
                if (r.sex == 0 || r.sex == 1)
                    setVar("on1", registeredSentence(r));
            }
            return true;
        };
        if (!chooseRequesters(ResidentVariant::B, lsNpp, komu, requester, parent))
            return nullptr;
        setVar("on3", note);
        setVar("komu", komu);
        setOrganisation(true, lsNpp);
        break;
    }
    case K::SprObUmershem: {
        say(QStringLiteral("Укажите умершего жильца"), parent);
        const auto ticked = tickResidents(ResidentVariant::C, lsNpp);
        if (!ticked)
            return nullptr;
        for (int i = 0; i < ticked->size(); ++i) {
            const CertificateResident &r = ticked->at(i);
            if (i > 0) {
                addFurther(komu, r);
                continue;
            }
            setVar("on2", QString());
            certificateState().CertificateResidentNpp = r.npp;
            const QString life = r.fio() + QStringLiteral(" д.р. ") + dateText(r.birth) + QStringLiteral(" с ")
                                 + dateText(r.registered) + QStringLiteral(" по день смерти ") + dateText(r.left);
            if (r.sex == 0)
                setVar("on1", life + QStringLiteral(" был зарегистрирован"));
            else if (r.sex == 1)
                setVar("on1", life + QStringLiteral(" была зарегистрирована"));
        }
        setVar("komu", ANastroikaSpravka()->Komu->text());
        setOrganisation(true, lsNpp);
        break;
    }
    case K::SprZamenaPasp: {
        const auto requester = [&](const CertificateResident &r, bool first) {
            if (first) {
                setVar("on2", identityDocumentText(r));
                setVar("prog", livingDative(r.sex));
                certificateState().CertificateResidentNpp = r.npp;
                komu = datedName(r) + QStringLiteral(" в том, что ") + r.docKind + QLatin1Char(' ') + r.docSeries
                       + QLatin1Char(' ') + r.docNumber + QStringLiteral(" от ") + dateText(r.docDate)
                       + QStringLiteral(" выдан ") + r.docIssuer;
            }
            return true;
        };
        if (!chooseRequesters(ResidentVariant::D, lsNpp, komu, requester, parent))
            return nullptr;
        setVar("on1", QString());
        setVar("komu", komu);
        setOrganisation(true, lsNpp);
        break;
    }
    case K::SprOformlPasp: {
        CertificateSettingsDialog *settings = ANastroikaSpravka();
        const auto requester = [&](const CertificateResident &r, bool first) {
            if (!first)
                return true;
            setVar("on2", identityDocumentText(r));
            certificateState().CertificateResidentNpp = r.npp;
            komu = r.dative();
            if (r.sex == 0 || r.sex == 1) {
                const bool man = r.sex == 0;
                komu += (man ? QStringLiteral(" проживающему по адресу ") : QStringLiteral(" проживающей по адресу "))
                        + AccountAddress(lsNpp) + (man ? QStringLiteral(" в том, что он сдал ") : QStringLiteral(" в том, что она сдала "))
                        + dateText(settings->DateSdachi->date())
                        + QStringLiteral(" в паспортный стол жилищной организации документы на оформление паспорта ")
                        + settings->PASPORTPO->text() + QLatin1Char('\n') + QStringLiteral(" Дата получения нового паспорта в ОВД ")
                        + dateText(settings->NewPasp->date());
            }
            return true;
        };
        if (!chooseRequesters(ResidentVariant::D, lsNpp, komu, requester, parent))
            return nullptr;
        setVar("komu", komu);
        setOrganisation(true, lsNpp);
        break;
    }
    case K::SprPrizivniku: {
        const auto ticked = tickResidents(ResidentVariant::D, lsNpp);
        if (!ticked)
            return nullptr;
        if (!ticked->isEmpty()) {
            const CertificateResident &r = ticked->first();
            certificateState().CertificateResidentNpp = r.npp;
            const QString address = AccountAddress(lsNpp);
            if (r.sex == 0)
                setVar("komu", QStringLiteral("Дана гражданину ") + r.dative() + QLatin1Char('\n') + dateText(r.birth)
                                   + QStringLiteral(" в том, что он зарегистрирован по месту жительства ") + address);
            else if (r.sex == 1)
                setVar("komu", QStringLiteral("Дана гражданке ") + r.dative() + QLatin1Char('\n') + dateText(r.birth)
                                   + QStringLiteral(" в том, что она зарегистрирован по месту жительства ") + address);
        }
        setOrganisation(false, lsNpp);
        break;
    }
    case K::SprOProjSUmershem: {
        const auto requester = [&](const CertificateResident &r, bool first) {
            if (first) {
                setVar("on2", identityDocumentText(r));
                certificateState().CertificateResidentNpp = r.npp;
                komu = datedName(r);
                if (r.sex == 0 || r.sex == 1)
                    setVar("on1", registeredSentence(r));
            }
            return true;
        };
        if (!chooseRequesters(ResidentVariant::D, lsNpp, komu, requester, parent))
            return nullptr;
        setVar("komu", komu);
        say(QStringLiteral("Укажите умершего жильца"), parent);
        const auto deceased = tickResidents(ResidentVariant::C, lsNpp);
        if (!deceased)
            return nullptr;
        if (!deceased->isEmpty()) {
            const CertificateResident &d = deceased->first();
            const QString life = QLatin1Char('\r') + d.fio() + QStringLiteral(" д.р. ") + dateText(d.birth)
                                 + QStringLiteral(" с ") + dateText(d.registered) + QStringLiteral(" по день смерти ")
                                 + dateText(d.left);
            if (d.sex == 0)
                setVar("on2", QStringLiteral("По тому же адресу был зарегистрирован ") + life);
            else if (d.sex == 1)
                setVar("on2", QStringLiteral("По тому же адресу была зарегистрирована ") + life);
        }
        setOrganisation(true, lsNpp);
        break;
    }
    case K::SprORojdReb:
    case K::SprORegReb: {
        const bool birth = kind == K::SprORojdReb;
        say(QStringLiteral("Укажите ребенка"), parent);
        // A cancelled child list goes on to the applicant.
        if (const auto child = tickResidents(ResidentVariant::D, lsNpp); child && !child->isEmpty()) {
            const CertificateResident &c = child->first();
            setVar("rebenok", birth ? childBirthText(c) : childRegistrationText(c, PrevRegistrationAddress(c.npp, 0)));
        }
        say(QStringLiteral("Укажите кому из жильцов выдается справка"), parent);
        const auto applicant = tickResidents(ResidentVariant::E, lsNpp);
        if (!applicant)
            return nullptr;
        if (!applicant->isEmpty()) {
            const CertificateResident &a = applicant->first();
            const QString address = AccountAddress(lsNpp);
            setVar("komu", birth ? birthApplicantText(a, address) : registrationApplicantText(a, address));
        }
        setOrganisation(false, lsNpp);
        break;
    }
    case K::SprSmenaFioPol: {
        bool female = false;
        const auto requester = [&](const CertificateResident &r, bool first) {
            if (first) {
                female = r.sex == 1;
                certificateState().CertificateResidentNpp = r.npp;
                komu = datedName(r);
                // Any other sex key leaves "on1" as emptied above.
                if (r.sex == 0)
                    setVar("on1", QStringLiteral("зарегистрированному с ") + dateText(r.registered));
                else if (r.sex == 1)
                    setVar("on1", QStringLiteral("зарегистрированной с ") + dateText(r.registered));
            }
            return true;
        };
        if (!chooseRequesters(ResidentVariant::A, lsNpp, komu, requester, parent))
            return nullptr;
        setVar("komu", komu);
        setVar("on2", nameChangeText(female, readNameChanges(certificateState().CertificateResidentNpp)));
        setOrganisation(true, lsNpp);
        // Laid out by the family composition's bands, from its own template.
        return showCertificate(QStringLiteral("SprSostSemi"), command->stem, lsNpp, parent);
    }
    }
    return showCertificate(command->stem, command->stem, lsNpp, parent);
}

} // namespace passport
