#pragma once

#include <QByteArray>
#include <QString>

namespace velumo::Test {

/** The folder tests/data of the source tree (from VELUMO_TEST_DATA). */
[[nodiscard]] QString dataDir();
/** The bytes of tests/data/<relativePath>; fails the test (QFAIL-style message) when missing. */
[[nodiscard]] QByteArray readData(const QString &relativePath);
/** Compares `actual` with the reference file tests/data/<relativePath>. On a difference writes
 *  <file>.fail beside it and prints a diff; with VELUMO_UPDATE_GOLDEN=1 rewrites the reference. */
[[nodiscard]] bool matchesGolden(const QString &relativePath, const QByteArray &actual);

/** Common test set-up: test mode of the standard paths, UTC, C locale, alerts off. */
void initTestEnvironment();

} // namespace velumo::Test
