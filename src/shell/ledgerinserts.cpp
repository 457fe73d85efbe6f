#include "ledgerinserts.h"

#include "appcontext.h"

namespace {

struct ParamSpec {
    const char *name;
    char type; // O output integer, I integer, S string, F float, D date, T time
};

const ParamSpec kKoplate[] = {
    {"NPP_OUT", 'O'},
    {"KOPLATE_RASPRED", 'I'},
    {"KOPLATE_RASPREDSUMMA", 'I'},
    {"KOPLATE_SETTINGS_NAME", 'S'},
    {"KOPLATE_SETTINGS_MONTH", 'I'},
    {"KOPLATE_SETTINGS_YEAR", 'I'},
    {"KOPLATE_NOMLS_ID", 'I'},
    {"KOPLATE_ADRES_NAME", 'S'},
    {"KOPLATE_LS_NOMLS", 'S'},
    {"KOPLATE_LS_CODE", 'S'},
    {"KOPLATE_FORMASOBSTV_NAME", 'S'},
    {"KOPLATE_LS_OP", 'F'},
    {"KOPLATE_LS_GP", 'F'},
    {"KOPLATE_LS_KPROG", 'I'},
    {"KOPLATE_LS_KVPROG", 'I'},
    {"KOPLATE_KOL_LG", 'I'},
    {"KOPLATE_FIOSOBSTVENNIK", 'S'},
    {"KOPLATE_USLUG_NPP", 'I'},
    {"KOPLATE_USLUG_ID", 'I'},
    {"KOPLATE_USLUG_NAME", 'S'},
    {"KOPLATE_LGPOTERIFULL", 'F'},
    {"KOPLATE_LGPOTERIFULLPER", 'F'},
    {"KOPLATE_NACHFULL", 'F'},
    {"KOPLATE_TARIF", 'F'},
    {"KOPLATE_NACHFULLPER", 'F'},
    {"KOPLATE_SALDO_IN", 'F'},
    {"KOPLATE_SUBSID_NACH", 'F'},
    {"KOPLATE_SUMM_USLUG", 'F'},
    {"KOPLATE_SUM_SALDO_OUT", 'F'},
    {"KOPLATE_SUBSID_OPLAT", 'F'},
    {"KOPLATE_OPLAT_OPLAT", 'F'},
    {"KOPLATE_DOLG_JILOPLATE", 'F'},
    {"KOPLATE_SUBSIDPER", 'F'},
    {"KOPLATE_SUBSID_SALDO_IN", 'F'},
    {"KOPLATE_SUBSID_SALDO_OUT", 'F'},
    {"KOPLATE_LGOPLAT", 'F'},
    {"KOPLATE_OPLAT_PEROTER", 'F'},
    {"KOPLATE_OPLAT_PERPER", 'F'},
    {"KOPLATE_OPLAT_OTERPER", 'F'},
    {"KOPLATE_OPLAT_PERALL", 'F'},
    {"KOPLATE_VIDNACH_ID", 'I'},
    {"KOPLATE_GOST", 'I'},
    {"KOPLATE_DOLI_ID", 'I'},
    {"KOPLATE_NFPERNGOST_SUMMA", 'F'},
    {"KOPLATE_NFPGOST_SUMMA", 'F'},
    {"KOPLATE_LGPFPNGOST_SUMMA", 'F'},
    {"KOPLATE_LGPFPGOST_SUMMA", 'F'},
    {"KOPLATE_USLUGNGOST", 'F'},
    {"KOPLATE_USLUGGOST", 'F'},
    {"KOPLATE_N_NASKOLKONACH", 'F'},
    {"KOPLATE_NP_NASKOLKONACH", 'F'},
    {"KOPLATE_NP_TARIF", 'F'},
    {"KOPLATE_NP_NGOST_NASKOLKONACH", 'F'},
    {"KOPLATE_NP_NGOST_TARIF", 'F'},
    {"KOPLATE_NP_GOST_NASKOLKONACH", 'F'},
    {"KOPLATE_NP_GOST_TARIF", 'F'},
    {"KOPLATE_L_NASKOLKONACH", 'F'},
    {"KOPLATE_L_TARIF", 'F'},
    {"KOPLATE_LP_NASKOLKONACH", 'F'},
    {"KOPLATE_LP_TARIF", 'F'},
    {"KOPLATE_LPNGOST_NASKOLKONACH", 'F'},
    {"KOPLATE_LPNGOST_TARIF", 'F'},
    {"KOPLATE_LPGOST_NASKOLKONACH", 'F'},
    {"KOPLATE_LPGOST_TARIF", 'F'},
    {"KOPLATE_SPRAVKI_ID", 'I'},
    {"KOPLATE_STAVKIPER_ID", 'I'},
    {"KOPLATE_USLUGS_ID", 'I'},
    {"KOPLATE_USLUGS_ID_GCJS", 'I'},
    {"KOPLATE_USLUGS_NAME", 'S'},
    {"KOPLATE_BANKPROCENT", 'F'},
    {"KOPLATE_SALDO", 'I'},
    {"KOPLATE_DOBR", 'I'},
    {"KOPLATE_SUBSID", 'I'},
    {"KOPLATE_BANKPROCENT_KOPLATE", 'F'},
    {"KOPLATE_BANKPROCENT_OPLAT", 'F'},
    {"KOPLATE_FAKTOBRASH", 'F'},
    {"KOPLATE_KW_CIFRA", 'I'},
    {"KOPLATE_KW_BUKVA", 'S'},
    {"KOPLATE_USLUG_NAME_EPD", 'S'},
    {"KOPLATE_LG_SALDO_OUT_SUMMA", 'F'},
    {"KOPLATE_LG_SALDO_IN_SUMMA", 'F'},
    {"KOPLATE_LG_OPLAT_SUMMA", 'F'},
    {"KOPLATE_LG", 'I'},
    {"KOPLATE_TELEFON", 'S'},
    {"KOPLATE_LS_KVVIB", 'I'},
    {"KOPLATE_ADRES_NPP", 'I'},
    {"KOPLATE_ULICA_NAME", 'S'},
    {"KOPLATE_ULICA_NPP", 'I'},
    {"KOPLATE_DOM_CIFRA", 'I'},
    {"KOPLATE_DOM_BUKVA", 'S'},
    {"KOPLATE_KORPUS_CIFRA", 'I'},
    {"KOPLATE_KORPUS_BUKVA", 'S'},
    {"KOPLATE_STROEN_CIFRA", 'I'},
    {"KOPLATE_STROEN_BUKVA", 'S'},
    {"KOPLATE_RAION_NAME", 'S'},
    {"KOPLATE_RAION_NPP", 'I'},
    {"KOPLATE_OKRUG_NAME", 'S'},
    {"KOPLATE_OKRUG_NPP", 'I'},
    {"KOPLATE_POSTAVSHIKS_ID", 'I'},
    {"KOPLATE_POSTAVSHIKS_NAME", 'S'},
    {"KOPLATE_USLUGS_TARIFPOST", 'F'},
    {"KOPLATE_LS_EPDPODOLAM", 'I'},
};

const ParamSpec kKoplateOplat[] = {
    {"NPP_OUT", 'O'},
    {"KOPLATEOPLAT_SETTINGS_NAME", 'S'},
    {"KOPLATEOPLAT_SETTINGS_MONTH", 'I'},
    {"KOPLATEOPLAT_SETTINGS_YEAR", 'I'},
    {"KOPLATEOPLAT_NOMLS_ID", 'I'},
    {"KOPLATEOPLAT_ADRES_NAME", 'S'},
    {"KOPLATEOPLAT_KW_CIFRA", 'I'},
    {"KOPLATEOPLAT_KW_BUKVA", 'S'},
    {"KOPLATEOPLAT_LS_NOMLS", 'S'},
    {"KOPLATEOPLAT_LS_CODE", 'S'},
    {"KOPLATEOPLAT_FORMASOBSTV_NAME", 'S'},
    {"KOPLATEOPLAT_FIOSOBSTVENNIK", 'S'},
    {"KOPLATEOPLAT_USLUG_NPP", 'I'},
    {"KOPLATEOPLAT_USLUG_ID", 'I'},
    {"KOPLATEOPLAT_USLUG_NAME", 'S'},
    {"KOPLATEOPLAT_OPLAT", 'F'},
    {"KOPLATEOPLAT_OPLAT_PEROTER", 'F'},
    {"KOPLATEOPLAT_OPLAT_PERPER", 'F'},
    {"KOPLATEOPLAT_OPLAT_OTERPER", 'F'},
    {"KOPLATEOPLAT_OPLAT_PERALL", 'F'},
    {"KOPLATEOPLAT_USLUGS_ID", 'I'},
    {"KOPLATEOPLAT_USLUGS_ID_GCJS", 'I'},
    {"KOPLATEOPLAT_USLUGS_NAME", 'S'},
    {"KOPLATEOPLAT_BANKPROCENT", 'F'},
    {"KOPLATEOPLAT_USLUG_NAME_EPD", 'S'},
    {"KOPLATEOPLAT_PAY_REESTR_NPP", 'I'},
    {"KOPLATEOPLAT_PAY_REESTR_DATE", 'D'},
    {"KOPLATEOPLAT_OPLATLS_ID", 'I'},
    {"KOPLATEOPLAT_OPLAT_NAME", 'S'},
    {"KOPLATEOPLAT_OPLAT_MONTH", 'I'},
    {"KOPLATEOPLAT_OPLAT_YEAR", 'I'},
    {"KOPLATEOPLAT_DOLI_ID", 'I'},
};

const ParamSpec kPeni[] = {
    {"NPP_OUT", 'O'},
    {"PENI_SETTINGS_NAME", 'S'},
    {"PENI_SETTINGS_MONTH", 'I'},
    {"PENI_SETTINGS_YEAR", 'I'},
    {"PENI_NOMLS_ID", 'I'},
    {"PENI_ADRES_NAME", 'S'},
    {"PENI_LS_NOMLS", 'S'},
    {"PENI_LS_CODE", 'I'},
    {"PENI_FIOSOBSTVENNIK", 'S'},
    {"PENI_KW_CIFRA", 'I'},
    {"PENI_KW_BUKVA", 'S'},
    {"PENI_TELEFON", 'S'},
    {"PENI_ADRES_NPP", 'I'},
    {"PENI_ULICA_NAME", 'S'},
    {"PENI_ULICA_NPP", 'I'},
    {"PENI_DOM_CIFRA", 'I'},
    {"PENI_DOM_BUKVA", 'S'},
    {"PENI_KORPUS_CIFRA", 'I'},
    {"PENI_KORPUS_BUKVA", 'S'},
    {"PENI_STROEN_CIFRA", 'I'},
    {"PENI_STROEN_BUKVA", 'S'},
    {"PENI_RAION_NAME", 'S'},
    {"PENI_RAION_NPP", 'I'},
    {"PENI_OKRUG_NAME", 'S'},
    {"PENI_OKRUG_NPP", 'I'},
    {"PENI_DOLI_ID", 'I'},
    {"PENI_NACH", 'F'},
    {"PENI_OPLAT", 'F'},
    {"PENI_IN", 'F'},
    {"PENI_OUT", 'F'},
};

template <std::size_t N>
void prepare(fb::StoredProc &proc, const char *procName, const ParamSpec (&list)[N])
{
    using T = fb::StoredProc::ParamType;
    using D = fb::StoredProc::Direction;
    proc.setProcName(QString::fromLatin1(procName));
    proc.clearParams();
    for (const ParamSpec &p : list) {
        const QString name = QString::fromLatin1(p.name);
        switch (p.type) {
        case 'O': proc.addParam(name, T::Integer, D::Output); break;
        case 'I': proc.addParam(name, T::Integer); break;
        case 'S': proc.addParam(name, T::String); break;
        case 'F': proc.addParam(name, T::Float); break;
        case 'D': proc.addParam(name, T::Date); break;
        default: proc.addParam(name, T::Time); break;
        }
    }
}

} // namespace

void PrepareKoplateInsert() { prepare(app().IBStoredProcKOPLATEINSRT, "T_KOPLATE_I", kKoplate); }

void PrepareKoplateOplatInsert() { prepare(app().IBStoredProcOPLATINSRT, "T_KOPLATEOPLAT_I", kKoplateOplat); }

void PreparePeniInsert() { prepare(app().IBStoredProcNACHOPLATPENI, "T_PENI_I", kPeni); }
