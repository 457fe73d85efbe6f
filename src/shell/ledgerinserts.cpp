#include "ledgerinserts.h"

#include "appcontext.h"

namespace {

struct ParamSpec {
    const char *name;
    char type; // O output integer, I integer, S string, N exact numeric, D date, T time
};

const ParamSpec kKoplate[] = {
    {"NPP_OUT", 'O'},
    {"KOPLATE_RASPRED", 'I'},
    {"KOPLATE_RASPREDSUMMA", 'N'},
    {"KOPLATE_SETTINGS_NAME", 'S'},
    {"KOPLATE_SETTINGS_MONTH", 'I'},
    {"KOPLATE_SETTINGS_YEAR", 'I'},
    {"KOPLATE_NOMLS_ID", 'I'},
    {"KOPLATE_ADRES_NAME", 'S'},
    {"KOPLATE_LS_NOMLS", 'S'},
    {"KOPLATE_LS_CODE", 'S'},
    {"KOPLATE_FORMASOBSTV_NAME", 'S'},
    {"KOPLATE_LS_OP", 'N'},
    {"KOPLATE_LS_GP", 'N'},
    {"KOPLATE_LS_KPROG", 'I'},
    {"KOPLATE_LS_KVPROG", 'I'},
    {"KOPLATE_KOL_LG", 'I'},
    {"KOPLATE_FIOSOBSTVENNIK", 'S'},
    {"KOPLATE_USLUG_NPP", 'I'},
    {"KOPLATE_USLUG_ID", 'I'},
    {"KOPLATE_USLUG_NAME", 'S'},
    {"KOPLATE_LGPOTERIFULL", 'N'},
    {"KOPLATE_LGPOTERIFULLPER", 'N'},
    {"KOPLATE_NACHFULL", 'N'},
    {"KOPLATE_TARIF", 'N'},
    {"KOPLATE_NACHFULLPER", 'N'},
    {"KOPLATE_SALDO_IN", 'N'},
    {"KOPLATE_SUBSID_NACH", 'N'},
    {"KOPLATE_SUMM_USLUG", 'N'},
    {"KOPLATE_SUM_SALDO_OUT", 'N'},
    {"KOPLATE_SUBSID_OPLAT", 'N'},
    {"KOPLATE_OPLAT_OPLAT", 'N'},
    {"KOPLATE_DOLG_JILOPLATE", 'N'},
    {"KOPLATE_SUBSIDPER", 'N'},
    {"KOPLATE_SUBSID_SALDO_IN", 'N'},
    {"KOPLATE_SUBSID_SALDO_OUT", 'N'},
    {"KOPLATE_LGOPLAT", 'N'},
    {"KOPLATE_OPLAT_PEROTER", 'N'},
    {"KOPLATE_OPLAT_PERPER", 'N'},
    {"KOPLATE_OPLAT_OTERPER", 'N'},
    {"KOPLATE_OPLAT_PERALL", 'N'},
    {"KOPLATE_VIDNACH_ID", 'I'},
    {"KOPLATE_GOST", 'I'},
    {"KOPLATE_DOLI_ID", 'I'},
    {"KOPLATE_NFPERNGOST_SUMMA", 'N'},
    {"KOPLATE_NFPGOST_SUMMA", 'N'},
    {"KOPLATE_LGPFPNGOST_SUMMA", 'N'},
    {"KOPLATE_LGPFPGOST_SUMMA", 'N'},
    {"KOPLATE_USLUGNGOST", 'N'},
    {"KOPLATE_USLUGGOST", 'N'},
    {"KOPLATE_N_NASKOLKONACH", 'N'},
    {"KOPLATE_NP_NASKOLKONACH", 'N'},
    {"KOPLATE_NP_TARIF", 'N'},
    {"KOPLATE_NP_NGOST_NASKOLKONACH", 'N'},
    {"KOPLATE_NP_NGOST_TARIF", 'N'},
    {"KOPLATE_NP_GOST_NASKOLKONACH", 'N'},
    {"KOPLATE_NP_GOST_TARIF", 'N'},
    {"KOPLATE_L_NASKOLKONACH", 'N'},
    {"KOPLATE_L_TARIF", 'N'},
    {"KOPLATE_LP_NASKOLKONACH", 'N'},
    {"KOPLATE_LP_TARIF", 'N'},
    {"KOPLATE_LPNGOST_NASKOLKONACH", 'N'},
    {"KOPLATE_LPNGOST_TARIF", 'N'},
    {"KOPLATE_LPGOST_NASKOLKONACH", 'N'},
    {"KOPLATE_LPGOST_TARIF", 'N'},
    {"KOPLATE_SPRAVKI_ID", 'I'},
    {"KOPLATE_STAVKIPER_ID", 'I'},
    {"KOPLATE_USLUGS_ID", 'I'},
    {"KOPLATE_USLUGS_ID_GCJS", 'I'},
    {"KOPLATE_USLUGS_NAME", 'S'},
    {"KOPLATE_BANKPROCENT", 'N'},
    {"KOPLATE_SALDO", 'I'},
    {"KOPLATE_DOBR", 'I'},
    {"KOPLATE_SUBSID", 'I'},
    {"KOPLATE_BANKPROCENT_KOPLATE", 'N'},
    {"KOPLATE_BANKPROCENT_OPLAT", 'N'},
    {"KOPLATE_FAKTOBRASH", 'N'},
    {"KOPLATE_KW_CIFRA", 'I'},
    {"KOPLATE_KW_BUKVA", 'S'},
    {"KOPLATE_USLUG_NAME_EPD", 'S'},
    {"KOPLATE_LG_SALDO_OUT_SUMMA", 'N'},
    {"KOPLATE_LG_SALDO_IN_SUMMA", 'N'},
    {"KOPLATE_LG_OPLAT_SUMMA", 'N'},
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
    {"KOPLATE_USLUGS_TARIFPOST", 'N'},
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
    {"KOPLATEOPLAT_OPLAT", 'N'},
    {"KOPLATEOPLAT_OPLAT_PEROTER", 'N'},
    {"KOPLATEOPLAT_OPLAT_PERPER", 'N'},
    {"KOPLATEOPLAT_OPLAT_OTERPER", 'N'},
    {"KOPLATEOPLAT_OPLAT_PERALL", 'N'},
    {"KOPLATEOPLAT_USLUGS_ID", 'I'},
    {"KOPLATEOPLAT_USLUGS_ID_GCJS", 'I'},
    {"KOPLATEOPLAT_USLUGS_NAME", 'S'},
    {"KOPLATEOPLAT_BANKPROCENT", 'N'},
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
    {"PENI_LS_CODE", 'S'},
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
    {"PENI_NACH", 'N'},
    {"PENI_OPLAT", 'N'},
    {"PENI_IN", 'N'},
    {"PENI_OUT", 'N'},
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
        case 'N': proc.addParam(name, T::Numeric); break;
        case 'D': proc.addParam(name, T::Date); break;
        default: proc.addParam(name, T::Time); break;
        }
    }
}

} // namespace

void PrepareKoplateInsert() { prepare(app().IBStoredProcKOPLATEINSRT, "T_KOPLATE_I", kKoplate); }

void PrepareKoplateOplatInsert() { prepare(app().IBStoredProcOPLATINSRT, "T_KOPLATEOPLAT_I", kKoplateOplat); }

void PreparePeniInsert() { prepare(app().IBStoredProcNACHOPLATPENI, "T_PENI_I", kPeni); }
