#pragma once
// The checkout the benchmarks were built from: its Report/ and its fixtures.

#include <QString>

QString benchSourceDir();
