#pragma once
// The configurable account and resident report ("lsjilec"), built in code
// over the shared house walk: the account fields ticked in "AViborField"
// as columns "LsV1" … "LsV10" with running totals per house of the numeric
// ones ("LsiV1" …), optionally each account's residents in columns "JilV1" …
// "JilV9", numbered per flat ("Формировать отчет по квартирам") or per
// house; a page per house. The residents come from one query, narrowed by
// the selection's resident conditions in parentheses and bound to each
// account's own residents.
#include "platform/fbdb.h"
#include "selections/selectionsql.h"

#include <QString>

namespace reports {

// A field's value as the report prints it: "0.00" for fractions, the date
// text (empty for none or the zero date), else its text; empty for NULL.
QString fieldText(const fb::Value &v);
// Whether a value takes part in the running totals (integers and fractions).
bool isNumericValue(const fb::Value &v);

// The residents of the listed accounts, by account and key, narrowed by
// `residentCondition` (in parentheses) when it is not empty.
selections::SqlPart residentQuery(bool selection, const selections::SqlPart &residentCondition);

// The resident condition of the selection `otbor` (0 none; -1000 the cross
// selection as last chosen: its ticked selections' conditions joined by
// "ИЛИ" or "И").
selections::SqlPart residentConditionOf(int otbor);

void registerAccountResidentKinds();

} // namespace reports
