// Tests that read the files of tests/zorfatom: kFixtures is that folder, as
// the build names it in ZORFATOM_FIXTURES.

#ifndef ZORFATOM_FIXTURES_FOR_TESTS_H
#define ZORFATOM_FIXTURES_FOR_TESTS_H

#include <string>

#ifndef ZORFATOM_FIXTURES
#error "ZORFATOM_FIXTURES must name tests/zorfatom"
#endif

namespace zorfatom {

inline const std::string kFixtures = ZORFATOM_FIXTURES;

}  // namespace zorfatom

#endif
