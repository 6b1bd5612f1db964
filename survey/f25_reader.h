// The metric F25 deflectometer file ("25SI").
//
// Every line is  number { ',' item }:  the first item is the line's number,
// text items are quoted ("..."), numbers may be padded with spaces, and the
// item N0 is an empty value. Text items are stored padded, so leading and
// trailing spaces are not part of them. Blank lines are skipped. Lines:
//   5001  first line; its fourth item is the number of header lines H (the
//         header is the H lines from the 5001 line on, usually 40)
//   5020  in the header: plate radius (mm), then the X offset (mm) of
//         sensors 1 to 18 (an empty offset: no such sensor)
//   5023  in the header: first item 0 when stations are text (alphanumeric),
//         else numeric
//   5301, 5302, 5303 inside the header: the file's closing state, read (and
//         its problems reported) but not a test point
// After the header, per test point:
//   5280  optional GPS: failure cause, UTC seconds, latitude, longitude, height
//   5301  side, numeric station flag, station type (1 real, 2 chainage,
//         3 DMI, 4 DMI rounded), station unit (2 m, 3 km, 4 km extended,
//         5 ft, 6 yd, 7 mi, 8 mi extended, 9 miles.feet), station, numeric
//         lane flag, lane type, lane (text, quoted or not), year, month,
//         day, hour, minute; starts a new test point
//   5302  conditions, comment (skipped)
//   5303  temperature unit (0 °C, 1 °F), asphalt, surface, air
//   1-999 one line per drop, numbered by drop: peak stress (kPa), then the
//         deflection (µm) of each sensor in the order of 5020; items past the
//         last sensor are ignored
//   5185  a history block: the lines 1001 and up that follow are samples,
//         and a 5301 line of the same station and lane after it goes on
//         with the same test point
// Any other line number is skipped. Numeric stations are converted to
// metres (miles.feet: whole miles, then the feet as the digits after the
// point); text stations are kept as written, and give metres when they read
// as a number or as km+m chainage. Temperatures become °C; the date
// "YYYY-MM-DD" and the time "HH:MM". Text that is not valid UTF-8 is read as
// Latin-1. A drop line inside the header (its count too large) is reported
// and read as a drop; a station line that cannot be read is reported and
// its drops are error rows.
//   5001,"25SI",1,40,3,1,"..."                          -> header of 40 lines
//   5301,0,1,4,3, 31.500,1,1,     3,1991,06,05,20,07     -> station "31500" m,
//                                                          lane "3", 1991-06-05 20:07
//   5301,2,1,4,2,   38100,1,1,"R       ",2013,06,28,00,20 -> station "38100",
//                                                          lane "R", 2013-06-28 00:20
//   1,  707.2, 512, 430, 388,...    -> drop 1, 707.2 kPa, d(sensor 1) 512 µm
#pragma once

#include <istream>
#include <memory>

#include "survey/record.h"

namespace vardel::survey {

std::unique_ptr<DropReader> MakeF25Reader(
    std::istream &in, std::string head, std::string fileName, ProblemSink onProblem);

} // namespace vardel::survey
