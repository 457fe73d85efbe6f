#pragma once
// The three insert procedures of the charges ledger are set up once on the
// shared callers (name, parameter list), so that the rebuild of an account's
// amounts due only assigns values by name and executes per row.

void PrepareKoplateInsert();      // T_KOPLATE_I on IBStoredProcKOPLATEINSRT
void PrepareKoplateOplatInsert(); // T_KOPLATEOPLAT_I on IBStoredProcOPLATINSRT
void PreparePeniInsert();         // T_PENI_I on IBStoredProcNACHOPLATPENI
