// The survey CSV, our own format.
//
//   file    = [BOM] { blank | comment } header { row | blank | comment }
//   header  = name { sep name }          names case-insensitive, any order
//   row     = field { sep field }        one per line; fields never span lines
//   field   = text | '"' { char | '""' } '"'
//   blank   = a line of spaces and tabs only;  comment = a line whose first
//             non-blank character is '#'
//   sep     = ',' | ';' | TAB: the one that occurs most often in the header
//             (outside quotes); with ';' or TAB a number may use ',' as its
//             decimal symbol
// Columns: station (required, any text), lane (text), drop (integer),
// stress_kpa, d<offset mm> (deflection in µm: d0, d200, d300, ...), h_cm,
// n_cm, e_mpa; any other column is ignored. A numeric station also places the
// row in the sections. Lines end in LF or CRLF; the text is UTF-8 (a station
// or lane that is not valid UTF-8 is read as Latin-1).
//   "station,d0,d300\n12+400,512,301\n" -> station "12+400", d0 512, d300 301
//   "Station;D0;D300\r\n1,5;512,5;301\r\n" -> station "1,5" (1.5 m), d0 512.5
// A bad row is reported (line, column, what was expected) and still handed
// on, with the values that could not be read marked; a file without a
// station column cannot be read at all.
#pragma once

#include <istream>
#include <memory>

#include "survey/line_source.h"
#include "survey/record.h"

namespace vardel::survey {

std::unique_ptr<DropReader> MakeCsvReader(
    std::istream &in, std::string head, std::string fileName, ProblemSink onProblem);

} // namespace vardel::survey
