#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <numeric>
#include <thread>

#include "model/basin.h"
#include "model/fpu.h"
#include "model/number_text.h"
#include "model/ranges.h"
#include "model/strain.h"
#include "survey/backcalc_columns.h"
#include "survey/chunked_run.h"
#include "survey/csv_reader.h"
#include "survey/evaluation.h"
#include "survey/f25_reader.h"
#include "survey/memo.h"
#include "survey/record.h"
#include "survey/survey.h"

namespace vardel {

namespace {

using survey::DropReader;
using survey::DropRecord;
using survey::Reading;

constexpr std::uint64_t kProgressStep = 1 << 16;

// v as the calculator holds it once its 15-digit text is typed: the text
// read back, rounded to a double. Its text is left in texts for the writer.
double Typed(long double v, survey::NumberTextMemo &texts)
{
    // Most texts are plain decimals, read back without the general reader
    // (positive ones only: the general reader keeps the sign of -0).
    if (v > 0) {
        char room[kExtendedTextRoom];
        const char *end = WriteExtendedText(room, v, 15, 0, '.');
        if (double value = 0; survey::ReadShortDecimal(std::string_view(room, end), false, value)) {
            // value's own 15-digit text is this text (a double holds 15
            // digits): the writer finds it instead of making it again.
            const auto length = static_cast<std::size_t>(end - room);
            if (length <= sizeof survey::TNumberText::text) {
                survey::TNumberText text;
                text.length = static_cast<unsigned char>(length);
                std::memcpy(text.text, room, length);
                texts.Put(value, text);
            }
            return value;
        }
    }
    long double back = 0;
    if (!TextToExtended(ExtendedToText(v, 15, 0), back))
        return static_cast<double>(v); // INF or NAN: no text to type
    return static_cast<double>(back);
}

// The basin of one output row before its computation: one drop, or the mean
// of a station's drops.
struct Basin
{
    long line = 0;
    std::string station;
    std::optional<double> stationMetres;
    std::string lane;
    int drop = 0;
    bool dropUnreadable = false;
    Reading stress;
    std::vector<Reading> deflections;
    Reading h, n, e;
    std::string warning; // from averaging or normalising
    std::vector<std::string> extra;
    std::string error; // the reader's: the line could not be read as written
};

std::string Join(const std::vector<std::string> &parts)
{
    std::string text;
    for (const std::string &part : parts) {
        if (!text.empty())
            text += "; ";
        text += part;
    }
    return text;
}

// The computation of one file's rows.
class FileRun
{
public:
    FileRun(const SurveyOptions &options, const std::string &file, const std::vector<int> &offsets,
        std::optional<double> plateRadiusMm, survey::NumberTextMemo &texts);

    // The row of basin, for onRow.
    // Moves the basin's texts into the row (its buffers come back to basin).
    void Compute(Basin &basin, SurveyRow &row) const;
    // Normalised deflections of a drop; false with a warning when it has no
    // usable stress.
    bool Normalise(const DropRecord &record, std::vector<Reading> &deflections) const;
    std::size_t Sensor0() const { return FSensor0; }
    std::size_t SensorX() const { return FSensorX; }
    const std::string &MissingSensor() const { return FMissingSensor; }
    const std::vector<int> &Offsets() const { return *FOffsets; }
    const std::optional<double> &PlateRadiusMm() const { return FPlateRadiusMm; }
    // Whether deflections are brought to a reference stress.
    bool Normalising() const { return FReferenceKpa.has_value(); }

private:
    void Conditions(const std::vector<std::string> &extra, SurveyRow &row) const;
    // The indices and the temperature correction of the row's basin, with
    // why any of them is missing.
    void Evaluate(const Basin &basin, SurveyRow &row, std::vector<std::string> &warnings) const;

    const SurveyOptions &FOptions;
    const std::string &FFile;
    survey::NumberTextMemo &FTexts;
    std::shared_ptr<const std::vector<int>> FOffsets;
    std::optional<double> FPlateRadiusMm;
    std::size_t FSensor0 = 0, FSensorX = 0;
    std::string FMissingSensor; // "error: no sensor at 300 mm", or empty
    std::vector<std::size_t> FOutward; // sensors at offsets >= 0, nearest first
    double FLength = 0; // L as typed
    std::string FDxName; // "d300"
    std::unique_ptr<const survey::BackcalcFitter> FFitter; // --backcalc
    double FPlateMm = 150; // the plate's radius: the file's, else the options'
    std::optional<double> FReferenceKpa; // the stress deflections are brought to
    std::optional<double> FReferenceKn; // the load that stress stands for on the plate
    mutable std::vector<BasinPoint> FPoints; // the basin handed to the indices, reused
    // h and N rarely change from row to row: their last conversion.
    struct TypedCache
    {
        long double in = std::numeric_limits<long double>::quiet_NaN();
        double out = 0;
        double Of(long double v, survey::NumberTextMemo &texts)
        {
            if (!(v == in)) {
                in = v;
                out = Typed(v, texts);
            }
            return out;
        }
    };
    mutable TypedCache FTypedH, FTypedN;

    // R as typed, by its exact value; the strain by h, R, L and N as typed.
    struct StrainKey
    {
        double h, r, l, n;
        bool operator==(const StrainKey &) const = default;
    };
    friend std::uint64_t HashOf(const StrainKey &k)
    {
        return survey::HashOf(k.r) ^ (survey::HashOf(k.h) * 31) ^ (survey::HashOf(k.n) * 131);
    }
    // R as typed by its exact value; on the heap, with the strains some
    // 450 KB.
    std::unique_ptr<survey::TMemo<long double, double, 4096>> FTypedR
        = std::make_unique<survey::TMemo<long double, double, 4096>>();
    std::unique_ptr<survey::TMemo<StrainKey, StrainResult, 4096>> FStrains
        = std::make_unique<survey::TMemo<StrainKey, StrainResult, 4096>>();
};

FileRun::FileRun(const SurveyOptions &options, const std::string &file, const std::vector<int> &offsets,
    std::optional<double> plateRadiusMm, survey::NumberTextMemo &texts)
    : FOptions(options)
    , FFile(file)
    , FTexts(texts)
    , FOffsets(std::make_shared<const std::vector<int>>(offsets))
    , FPlateRadiusMm(plateRadiusMm)
{
    if (options.backcalc)
        FFitter = std::make_unique<const survey::BackcalcFitter>(
            options, FOffsets, plateRadiusMm.value_or(options.plateRadiusMm));
    const auto find = [&](int offset) {
        return static_cast<std::size_t>(std::find(offsets.begin(), offsets.end(), offset) - offsets.begin());
    };
    FSensor0 = find(0);
    FSensorX = find(options.offsetMm);
    if (FSensor0 == offsets.size())
        FMissingSensor = "error: no sensor at 0 mm";
    else if (FSensorX == offsets.size() || options.offsetMm <= 0)
        FMissingSensor = "error: no sensor at " + std::to_string(options.offsetMm) + " mm";
    for (std::size_t i = 0; i < offsets.size(); ++i)
        if (offsets[i] >= 0)
            FOutward.push_back(i);
    std::stable_sort(FOutward.begin(), FOutward.end(),
        [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
    FLength = Typed(BasinLengthCm(options.offsetMm), texts);
    FDxName = 'd';
    FDxName += std::to_string(options.offsetMm);
    FPlateMm = FPlateRadiusMm.value_or(options.plateRadiusMm);
    if (options.normaliseLoadKn) {
        FReferenceKpa = PlateStressKpa(*options.normaliseLoadKn, FPlateMm);
        FReferenceKn = options.normaliseLoadKn;
    } else if (options.normaliseStressKpa) {
        FReferenceKpa = options.normaliseStressKpa;
        FReferenceKn = PlateLoadKn(*options.normaliseStressKpa, FPlateMm);
    }
}

void FileRun::Conditions(const std::vector<std::string> &extra, SurveyRow &row) const
{
    // The readers give the conditions as 15-digit texts, which a double
    // reads back exactly.
    std::optional<double> *numbers[]
        = { &row.latitude, &row.longitude, &row.asphaltC, &row.surfaceC, &row.airC };
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        numbers[i]->reset();
        if (i < extra.size())
            if (const Reading r = survey::ReadNumber(extra[i], false); r.Has())
                *numbers[i] = r.value;
    }
    constexpr std::size_t kDate = std::size(numbers), kTime = kDate + 1;
    row.date.assign(kDate < extra.size() ? extra[kDate] : std::string());
    row.time.assign(kTime < extra.size() ? extra[kTime] : std::string());
    // --asphalt-temperature stands for every row, and is shown as used.
    if (FOptions.asphaltC)
        row.asphaltC = FOptions.asphaltC;
}

bool FileRun::Normalise(const DropRecord &record, std::vector<Reading> &deflections) const
{
    deflections = record.deflections;
    if (!FReferenceKpa)
        return true;
    if (!record.stressKpa.Has())
        return false;
    const std::optional<long double> factor = NormalisationFactor(*FReferenceKpa, record.stressKpa.value);
    if (!factor)
        return false;
    for (Reading &d : deflections)
        if (d.Has())
            d.value = NormalisedDeflectionUm(d.value, *factor);
    return true;
}

void FileRun::Evaluate(const Basin &basin, SurveyRow &row, std::vector<std::string> &warnings) const
{
    if (!FOptions.indices && !FOptions.correctTemperature)
        return;
    FPoints.clear();
    const std::vector<int> &offsets = *FOffsets;
    for (std::size_t i = 0; i < basin.deflections.size() && i < offsets.size(); ++i)
        if (basin.deflections[i].Has())
            FPoints.push_back({ static_cast<double>(offsets[i]), basin.deflections[i].value });
    // The load the deflections stand for: the reference one when
    // normalised, else the drop's stress on the plate.
    std::optional<double> loadKn = FReferenceKn;
    if (!FReferenceKpa && basin.stress.Has())
        loadKn = PlateLoadKn(basin.stress.value, FPlateMm);
    const BasinIndices indices = ComputeBasinIndices(FPoints, loadKn, FOptions.subgradeOffsetMm);
    if (FOptions.indices) {
        row.sci300Um = indices.sci300Um;
        row.bdiUm = indices.bdiUm;
        row.bciUm = indices.bciUm;
        row.areaMm = indices.areaMm;
        row.mrMpa = indices.mrMpa;
        warnings.insert(warnings.end(), indices.reasons.begin(), indices.reasons.end());
    }
    if (FOptions.correctTemperature) {
        const Corrected d0 = D0At20C(row.d0Um, row.asphaltC);
        const Corrected sci300 = Sci300At20C(indices.sci300Um, row.asphaltC);
        row.d0At20Um = d0.value;
        row.sci300At20Um = sci300.value;
        // One line for a temperature missing or out of range, not one per
        // corrected value; a missing sci300 is already said by --indices.
        if (!row.asphaltC || !std::isfinite(*row.asphaltC))
            warnings.push_back("no asphalt temperature, no correction to 20 \u00B0C");
        else if (!d0.reason.empty())
            warnings.push_back(d0.reason);
        else if (!sci300.reason.empty() && (!FOptions.indices || sci300.value))
            warnings.push_back(sci300.reason);
    }
}

void FileRun::Compute(Basin &basin, SurveyRow &row) const
{
    if (row.file != FFile)
        row.file = FFile;
    row.line = basin.line;
    row.station.swap(basin.station);
    row.stationM = basin.stationMetres;
    row.lane.swap(basin.lane);
    row.drop = basin.drop;
    row.stressKpa.reset();
    if (basin.stress.Has())
        row.stressKpa = basin.stress.value;
    row.d0Um.reset();
    row.dxUm.reset();
    row.xMm = FOptions.offsetMm;
    row.rM.reset();
    row.lCm = FLength;
    row.hCm.reset();
    row.nCm.reset();
    row.bCm.reset();
    row.strain.reset();
    row.nf.reset();
    row.modulusMpa.clear();
    row.fittedUm.clear();
    row.fitRmsPct.reset();
    row.strainLet.reset();
    row.strainSubgrade.reset();
    row.nfLet.reset();
    row.sci300Um.reset();
    row.bdiUm.reset();
    row.bciUm.reset();
    row.areaMm.reset();
    row.mrMpa.reset();
    row.d0At20Um.reset();
    row.sci300At20Um.reset();
    Conditions(basin.extra, row);
    if (row.basin.offsetsMm != FOffsets)
        row.basin.offsetsMm = FOffsets;
    row.plateRadiusMm = FPlateRadiusMm;
    row.basin.deflectionsUm.resize(basin.deflections.size());
    for (std::size_t i = 0; i < basin.deflections.size(); ++i)
        row.basin.deflectionsUm[i] = basin.deflections[i].Has() ? basin.deflections[i].value
                                                                : std::numeric_limits<double>::quiet_NaN();

    const auto fail = [&](std::string text) {
        row.status = RowStatus::Error;
        row.statusText = "error: ";
        row.statusText += text;
    };
    const std::string &dx = FDxName;
    if (!FMissingSensor.empty()) {
        row.status = RowStatus::Error;
        row.statusText = FMissingSensor;
        return;
    }
    const Reading none;
    const Reading &d0 = FSensor0 < basin.deflections.size() ? basin.deflections[FSensor0] : none;
    const Reading &dX = FSensorX < basin.deflections.size() ? basin.deflections[FSensorX] : none;
    if (d0.Has())
        row.d0Um = d0.value;
    if (dX.Has())
        row.dxUm = dX.value;

    const Section *section = SectionAt(FOptions.sections, basin.stationMetres);
    Layer own;
    if (basin.h.Has())
        own.hCm = basin.h.value;
    if (basin.n.Has())
        own.nCm = basin.n.value;
    if (basin.e.Has())
        own.eMpa = basin.e.value;
    const Layer layer = LayerOf(own, section, FOptions);
    if (layer.hCm)
        row.hCm = FTypedH.Of(*layer.hCm, FTexts);
    if (row.hCm)
        row.nCm = FTypedN.Of(layer.nCm ? static_cast<long double>(*layer.nCm) : *row.hCm / 2.0L, FTexts);

    if (!basin.error.empty())
        return fail(basin.error);
    if (basin.dropUnreadable)
        return fail("unreadable drop");
    std::vector<std::string> evaluation; // why an index or a corrected value is missing or doubtful
    Evaluate(basin, row, evaluation);
    // The status of a row that was computed: ok, or its warnings.
    std::vector<std::string> warnings;
    if (!basin.warning.empty())
        warnings.push_back(basin.warning);
    const auto finish = [&] {
        warnings.insert(warnings.end(), evaluation.begin(), evaluation.end());
        if (warnings.empty()) {
            row.status = RowStatus::Ok;
            row.statusText = "ok";
        } else {
            row.status = RowStatus::Warning;
            row.statusText = "warning: " + Join(warnings);
        }
    };
    if (d0.state == Reading::Unreadable)
        return fail("unreadable d0");
    if (dX.state == Reading::Unreadable)
        return fail("unreadable " + dx);
    if (!d0.Has())
        return fail("missing deflection d0");
    if (!dX.Has())
        return fail("missing deflection " + dx);
    if (basin.h.state == Reading::Unreadable)
        return fail("unreadable h_cm");
    if (basin.n.state == Reading::Unreadable)
        return fail("unreadable n_cm");
    if (FReferenceKpa && basin.stress.state == Reading::Unreadable)
        return fail("unreadable stress_kpa");
    if (FOptions.fatigue && basin.e.state == Reading::Unreadable)
        return fail("unreadable e_mpa");
    if (!row.hCm && (FOptions.indices || FOptions.correctTemperature)) {
        // The evaluation stands without a layer: the row is kept for it,
        // with R, which needs no layer either.
        if (const std::optional<long double> radius
            = BasinRadiusMetres(d0.value, dX.value, FOptions.offsetMm))
            row.rM = Typed(*radius, FTexts);
        warnings.push_back("no thickness h (no h_cm, section or --thickness), no strain");
        return finish();
    }
    if (!row.hCm)
        return fail("no thickness h (no h_cm, section or --thickness)");
    if (!(*row.hCm > 0))
        return fail("thickness h not above 0 cm");

    const std::optional<long double> radius = BasinRadiusMetres(d0.value, dX.value, FOptions.offsetMm);
    if (!radius)
        return fail("no basin (d0 does not exceed " + dx + ")");
    if (const double *typed = FTypedR->Find(*radius)) {
        row.rM = *typed;
    } else {
        row.rM = Typed(*radius, FTexts);
        FTypedR->Put(*radius, *row.rM);
    }

    StrainResult result {};
    const StrainKey key { *row.hCm, *row.rM, *row.lCm, *row.nCm };
    if (const StrainResult *known = FStrains->Find(key)) {
        result = *known;
    } else {
        try {
            result = ComputeStrain(*row.hCm, *row.rM, *row.lCm, *row.nCm);
        } catch (const FloatingPointError &error) {
            return fail(error.what());
        }
        FStrains->Put(key, result);
    }
    row.bCm = result.b;
    row.strain = result.strain;

    // With sections, a row that none holds and that has no h of its own
    // takes --thickness: say so, it may be a gap in the sections file.
    if (!FOptions.sections.empty() && !section && !own.hCm)
        warnings.push_back("no section, --thickness used");
    for (std::size_t k = 1; k < FOutward.size(); ++k) {
        const Reading &nearer = basin.deflections[FOutward[k - 1]];
        const Reading &farther = basin.deflections[FOutward[k]];
        if (nearer.Has() && farther.Has() && farther.value > nearer.value) {
            warnings.push_back("basin does not fall with the offset");
            break;
        }
    }
    if (!kRadiusM.Contains(*row.rM))
        warnings.push_back("R outside 1 to 10000 m");
    // What the calculator's boxes would not take: the row could not be
    // typed into the main window as it stands.
    std::string outside;
    const auto check = [&](const char *name, double value, const ValueRange &range, const char *unit) {
        if (range.Contains(value))
            return;
        outside += outside.empty() ? " (" : ", ";
        outside += name;
        outside += ' ' + ExtendedToText(range.min, 15, 0) + " to " + ExtendedToText(range.max, 15, 0) + ' '
            + unit;
    };
    check("h", *row.hCm, kThicknessCm, "cm");
    check("L", *row.lCm, kBasinLengthCm, "cm");
    check("N", *row.nCm, kNeutralLineCm, "cm");
    if (!outside.empty())
        warnings.push_back("outside the calculator's range" + outside + ")");
    // Without a modulus of the row, its section or --modulus, the
    // back-calculated E1 serves the fatigue model.
    std::optional<double> e = layer.eMpa;
    if (FFitter) {
        // Normalised deflections go with the stress they were brought to.
        std::optional<double> load = row.stressKpa;
        if (load && FReferenceKpa)
            load = FReferenceKpa;
        if (std::string error = FFitter->Fit(row, load, warnings); !error.empty())
            return fail(error);
        if (!e && !row.modulusMpa.empty())
            e = row.modulusMpa.front();
    }
    if (FOptions.fatigue) {
        if (!(result.strain > 0))
            warnings.push_back("no tension at the bottom of the layer, no Nf");
        else if (!e)
            warnings.push_back("no modulus, no Nf");
        else if (const auto nf = FatigueLife(*FOptions.fatigue, result.strain, *e, *row.hCm, FOptions.mix))
            row.nf = *nf;
        else
            warnings.push_back("modulus not positive, no Nf");
        if (row.strainLet && !row.modulusMpa.empty()) {
            if (!(*row.strainLet > 0))
                warnings.push_back("no tension at the bottom of the asphalt (layered), no Nf_let");
            else if (const auto nf = FatigueLife(
                         *FOptions.fatigue, *row.strainLet, row.modulusMpa.front(), *row.hCm, FOptions.mix))
                row.nfLet = *nf;
        }
    }
    finish();
}

// The mean basin of a station's drops, built one drop at a time.
class DropAverage
{
public:
    void Add(const DropRecord &record, const std::vector<Reading> &deflections, bool normalised,
        std::size_t sensor0, std::size_t sensorX)
    {
        if (FCount == 0) {
            FFirst.line = record.line;
            FFirst.station = record.station;
            FFirst.stationMetres = record.stationMetres;
            FFirst.lane = record.lane;
            FFirst.h = record.hCm;
            FFirst.n = record.nCm;
            FFirst.e = record.eMpa;
            FFirst.extra = record.extra;
            FSums.clear();
            FCounts.clear();
            FBadDeflections = false;
        }
        ++FCount;
        if (!normalised)
            ++FNotNormalised;
        // A drop counts when it was read as written and its two
        // deflections read.
        if (!record.error.empty()) {
            if (FFirst.error.empty())
                FFirst.error = record.error;
            return;
        }
        if (deflections.size() > FSums.size()) {
            FSums.resize(deflections.size(), 0);
            FCounts.resize(deflections.size(), 0);
        }
        const bool usable = sensor0 < deflections.size() && sensorX < deflections.size()
            && deflections[sensor0].Has() && deflections[sensorX].Has();
        if (!usable) {
            if (sensor0 < deflections.size() && sensorX < deflections.size())
                FBadDeflections = FBadDeflections || deflections[sensor0].state == Reading::Unreadable
                    || deflections[sensorX].state == Reading::Unreadable;
            return;
        }
        ++FUsed;
        for (std::size_t i = 0; i < deflections.size(); ++i)
            if (deflections[i].Has()) {
                FSums[i] += deflections[i].value;
                ++FCounts[i];
            }
        if (record.stressKpa.Has()) {
            FStressSum += record.stressKpa.value;
            ++FStressCount;
        }
    }

    bool Empty() const { return FCount == 0; }

    Basin Take(std::size_t sensor0, std::size_t sensorX, bool normalising)
    {
        Basin basin = std::move(FFirst);
        if (FUsed > 0)
            basin.error.clear(); // the drops left out are counted below
        basin.deflections.assign(FSums.size(), Reading {});
        for (std::size_t i = 0; i < FSums.size(); ++i)
            if (FCounts[i] > 0)
                basin.deflections[i] = Reading::Of(static_cast<double>(FSums[i] / FCounts[i]));
        if (FUsed == 0 && FBadDeflections && sensor0 < FSums.size() && sensorX < FSums.size()) {
            // Keep the row an error of the unreadable value, not of a
            // missing one.
            basin.deflections[sensor0].state = Reading::Unreadable;
            basin.deflections[sensorX].state = Reading::Unreadable;
        }
        if (FStressCount > 0)
            basin.stress = Reading::Of(static_cast<double>(FStressSum / FStressCount));
        std::vector<std::string> warnings;
        if (FUsed > 0 && FUsed < FCount)
            warnings.push_back(std::to_string(FCount - FUsed) + " of " + std::to_string(FCount)
                + " drops left out (missing or unreadable deflection)");
        if (normalising && FNotNormalised > 0)
            warnings.push_back(std::to_string(FNotNormalised) + " of " + std::to_string(FCount)
                + " drops without stress, not normalised");
        basin.warning = Join(warnings);
        *this = DropAverage();
        return basin;
    }

private:
    Basin FFirst;
    std::vector<long double> FSums;
    std::vector<long> FCounts;
    long FCount = 0, FUsed = 0, FNotNormalised = 0, FStressCount = 0;
    long double FStressSum = 0;
    bool FBadDeflections = false;
};

} // namespace

Layer LayerOf(const Layer &row, const Section *section, const SurveyOptions &options)
{
    Layer layer;
    layer.hCm = row.hCm ? row.hCm : section ? std::optional<double>(section->hCm) : options.thicknessCm;
    layer.nCm = row.nCm ? row.nCm : section && section->nCm ? section->nCm : options.neutralLineCm;
    layer.eMpa = row.eMpa ? row.eMpa : section && section->eMpa ? section->eMpa : options.modulusMpa;
    return layer;
}

const Section *SectionAt(const std::vector<Section> &sections, const std::optional<double> &stationM)
{
    if (!stationM)
        return nullptr;
    for (const Section &section : sections)
        if (section.from <= *stationM && *stationM <= section.to)
            return &section;
    return nullptr;
}

SurveyHeader SurveyHeaderOf(SurveyInput &input, SurveyFormat format)
{
    SniffInput(input);
    if (input.stream == nullptr || !input.head)
        return {};
    if (format == SurveyFormat::Auto)
        format = input.sniffed;
    std::string head = std::move(*input.head);
    input.head.reset();
    const survey::ProblemSink ignore = [](const Problem &) {};
    std::unique_ptr<DropReader> reader = format == SurveyFormat::F25
        ? survey::MakeF25Reader(*input.stream, std::move(head), input.name, ignore)
        : survey::MakeCsvReader(*input.stream, std::move(head), input.name, ignore);
    if (!reader->Start())
        return {};
    SurveyHeader header;
    header.offsetsMm = reader->Offsets();
    std::sort(header.offsetsMm.begin(), header.offsetsMm.end());
    header.offsetsMm.erase(
        std::unique(header.offsetsMm.begin(), header.offsetsMm.end()), header.offsetsMm.end());
    header.plateRadiusMm = reader->PlateRadiusMm();
    header.road = reader->Description()[0];
    header.subsection = reader->Description()[1];
    header.crew = reader->Description()[2];
    return header;
}

std::vector<int> SensorOffsetsOf(SurveyInput &input, SurveyFormat format)
{
    return SurveyHeaderOf(input, format).offsetsMm;
}

void SniffInput(SurveyInput &input)
{
    if (input.head || input.stream == nullptr || input.stream->fail())
        return;
    survey::SniffedInput sniffed(*input.stream);
    input.sniffed = sniffed.Format();
    input.head = sniffed.TakeHead();
}

namespace {

// Whether any input is read as F25: looks at the inputs' first bytes and
// keeps them in the inputs (SniffInput).
bool AnyF25(const SurveyOptions &options, std::vector<SurveyInput> &inputs)
{
    bool f25 = false;
    for (SurveyInput &input : inputs) {
        if (options.format == SurveyFormat::F25)
            return true;
        if (options.format == SurveyFormat::Csv)
            return false;
        SniffInput(input);
        f25 = f25 || input.sniffed == SurveyFormat::F25;
    }
    return f25;
}

// Reads the inputs in order and hands on one basin per output row, with the
// run of its file (its sensors, for onBasin to compute the row with);
// onFile(name, run) comes before a file's basins. Problems go to sink in
// file order; progress and cancel as SurveyRun::Run takes them. The order of
// the calls is the order of the output, whoever computes the rows.
template <class OnFile, class OnBasin>
bool ReadBasins(const SurveyOptions &options, survey::NumberTextMemo &texts, std::vector<SurveyInput> &inputs,
    const survey::ProblemSink &sink, const std::function<void(std::uint64_t bytesRead)> &progress,
    const std::atomic<bool> *cancel, OnFile onFile, OnBasin onBasin)
{
    bool allRead = true;
    std::uint64_t before = 0; // bytes of the inputs already done
    std::uint64_t reported = 0;
    DropRecord record;
    std::vector<Reading> deflections;

    for (SurveyInput &input : inputs) {
        SniffInput(input);
        if (input.stream == nullptr || !input.head) {
            sink(Problem { input.name, 0, 0, "cannot be read" });
            allRead = false;
            continue;
        }
        std::string head = std::move(*input.head);
        input.head.reset();
        const SurveyFormat format = options.format == SurveyFormat::Auto ? input.sniffed : options.format;
        std::unique_ptr<DropReader> reader = format == SurveyFormat::F25
            ? survey::MakeF25Reader(*input.stream, std::move(head), input.name, sink)
            : survey::MakeCsvReader(*input.stream, std::move(head), input.name, sink);
        if (!reader->Start()) {
            allRead = false;
            // The rest of the input counts as done, so progress still ends
            // at the total.
            before += std::max(reader->BytesRead(), input.size);
            continue;
        }
        const FileRun run(options, input.name, reader->Offsets(), reader->PlateRadiusMm(), texts);
        onFile(input.name, run);
        if (!run.MissingSensor().empty())
            sink(Problem { input.name, reader->OffsetsLine(), 1,
                run.MissingSensor().substr(7) + "; every row of the file is rejected" });
        // The plate turns a load into a stress and back: a file that should
        // give it and does not is told, with the radius taken instead.
        if (format == SurveyFormat::F25 && !reader->PlateRadiusMm()
            && (options.normaliseLoadKn || options.indices))
            sink(Problem { input.name, reader->OffsetsLine(), 1,
                "no plate radius above 0 in the 5020 line; taking "
                    + ExtendedToText(options.plateRadiusMm, 15, 0) + " mm (--plate-radius)" });

        const bool normalising = run.Normalising();
        DropAverage average;
        DropAverage seating; // a test point's seating drops: its row only when it has no other drop
        Basin basin; // reused, so its buffers are too
        long group = -1;
        long position = 0; // of the drop within its station, from 1
        bool cancelled = false;
        const auto flush = [&] {
            const bool onlySeating = average.Empty();
            if (onlySeating && seating.Empty())
                return;
            Basin mean = (onlySeating ? seating : average).Take(run.Sensor0(), run.SensorX(), normalising);
            seating = DropAverage();
            if (onlySeating)
                mean.warning
                    = mean.warning.empty() ? "only seating drops" : "only seating drops; " + mean.warning;
            onBasin(run, mean);
        };
        while (reader->Next(record)) {
            if (record.group != group) {
                if (options.averageDrops)
                    flush();
                group = record.group;
                position = 0;
            }
            ++position;
            const bool seatingDrop = position <= options.seatingDrops;
            if (options.drop > 0) {
                const long number = record.drop.Has()     ? static_cast<long>(record.drop.value)
                    : record.drop.state == Reading::Empty ? position
                                                          : -1;
                if (number != -1 && number != options.drop)
                    continue;
            }
            // A line the reader could not take is an error row whatever its
            // deflections: none are copied, so a short row under a very wide
            // header costs its own width only.
            bool normalised = true;
            if (record.error.empty())
                normalised = run.Normalise(record, deflections);
            else
                deflections.clear();
            if (options.averageDrops) {
                (seatingDrop ? seating : average)
                    .Add(record, deflections, normalised, run.Sensor0(), run.SensorX());
            } else {
                basin.line = record.line;
                // Swapped, not copied: the reader refills record in the
                // buffers that come back.
                basin.station.swap(record.station);
                basin.stationMetres = record.stationMetres;
                basin.lane.swap(record.lane);
                basin.drop = record.drop.Has() ? static_cast<int>(record.drop.value) : 0;
                basin.dropUnreadable = record.drop.state == Reading::Unreadable;
                basin.stress = record.stressKpa;
                basin.deflections.swap(deflections);
                basin.h = record.hCm;
                basin.n = record.nCm;
                basin.e = record.eMpa;
                basin.warning = normalised ? "" : "no stress to normalise, deflections as measured";
                if (seatingDrop)
                    basin.warning = basin.warning.empty() ? "seating drop" : "seating drop; " + basin.warning;
                basin.extra.swap(record.extra);
                basin.error.swap(record.error);
                onBasin(run, basin);
            }
            const std::uint64_t done = before + reader->BytesRead();
            if (progress && done - reported >= kProgressStep) {
                reported = done;
                progress(done);
            }
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                cancelled = true;
                break;
            }
        }
        if (options.averageDrops && !cancelled)
            flush();
        if (input.stream->bad()) {
            sink(Problem { input.name, 0, 0, "read error; the rest of the file is missing" });
            allRead = false;
        }
        before += reader->BytesRead();
        if (progress) {
            reported = before;
            progress(before);
        }
        if (cancelled)
            break;
    }
    return allRead;
}

} // namespace

SurveyRun::SurveyRun(SurveyOptions options, std::shared_ptr<survey::NumberTextMemo> texts)
    : FOptions(std::move(options))
    , FTexts(texts ? std::move(texts) : MakeNumberTextMemo())
{
}

bool SurveyRun::NeedsExtraColumns(std::vector<SurveyInput> &inputs) const
{
    return AnyF25(FOptions, inputs);
}

bool SurveyRun::Run(std::vector<SurveyInput> &inputs, const std::function<void(const SurveyRow &)> &onRow,
    const std::function<void(const Problem &)> &onProblem,
    const std::function<void(std::uint64_t bytesRead)> &progress, const std::atomic<bool> *cancel)
{
    // The calculator's floating-point setting for every row; the caller's
    // environment comes back at the end.
    fpu::TNearestScope nearest;
    const survey::ProblemSink sink = onProblem ? onProblem : [](const Problem &) {};
    const std::function<void(const SurveyRow &)> emit = onRow ? onRow : [](const SurveyRow &) {};
    SurveyRow row;
    return ReadBasins(
        FOptions, *FTexts, inputs, sink, progress, cancel, [](const std::string &, const FileRun &) {},
        [&](const FileRun &run, Basin &basin) {
            run.Compute(basin, row);
            emit(row);
        });
}

// ---------------------------------------------------------------- on a pool

namespace {

// Rows per chunk: enough that the hand-over costs nothing next to the rows,
// few enough that the chunks in flight stay small (some 2 MB in all).
constexpr std::size_t kChunkRows = 512;

// Field by field: std::swap would move the whole basin three times.
void SwapBasins(Basin &a, Basin &b)
{
    // A field added to Basin needs its line here.
    static_assert(sizeof(Basin) == 304, "a new field of Basin: swap it below");
    std::swap(a.line, b.line);
    a.station.swap(b.station);
    std::swap(a.stationMetres, b.stationMetres);
    a.lane.swap(b.lane);
    std::swap(a.drop, b.drop);
    std::swap(a.dropUnreadable, b.dropUnreadable);
    std::swap(a.stress, b.stress);
    a.deflections.swap(b.deflections);
    std::swap(a.h, b.h);
    std::swap(a.n, b.n);
    std::swap(a.e, b.e);
    a.warning.swap(b.warning);
    a.extra.swap(b.extra);
    a.error.swap(b.error);
}

// The file that a chunk's rows come from; its chunks share it.
struct ChunkFile
{
    std::string name;
    std::vector<int> offsets;
    std::optional<double> plateRadiusMm;
};

struct Chunk
{
    std::shared_ptr<const ChunkFile> file; // none: a chunk of problems only
    std::vector<Basin> basins; // the first `count` are the chunk's; the rest are buffers to reuse
    std::size_t count = 0;
    std::vector<SurveyRow> rows; // aligned with basins
    std::string text; // the rows' output lines
    std::vector<std::size_t> ends; // where each row's line ends in text
    // Each problem with the number of rows handed on before it.
    std::vector<std::pair<std::size_t, Problem>> problems;
    bool done = false; // computed (under the pool's lock)
    std::exception_ptr failure; // what a worker threw, rethrown on the calling thread

    void Clear()
    {
        file.reset();
        count = 0;
        text.clear();
        ends.clear();
        problems.clear();
        done = false;
        failure = nullptr;
    }
};

// What a worker keeps from chunk to chunk: its own number texts, shared by
// its runs and its writer, and the run of the file it computed last.
class ChunkWorker
{
public:
    ChunkWorker(const SurveyOptions &options, bool withConditions)
        : FOptions(options)
        , FTexts(MakeNumberTextMemo())
        , FWriter(options, withConditions, FTexts)
    {
    }

    void Work(Chunk &chunk)
    {
        if (chunk.count == 0)
            return;
        if (chunk.file != FFile) {
            FRun.reset();
            FFile = chunk.file;
            FRun = std::make_unique<FileRun>(
                FOptions, FFile->name, FFile->offsets, FFile->plateRadiusMm, *FTexts);
        }
        if (chunk.rows.size() < chunk.count)
            chunk.rows.resize(chunk.count);
        chunk.ends.reserve(chunk.count);
        for (std::size_t i = 0; i < chunk.count; ++i) {
            FRun->Compute(chunk.basins[i], chunk.rows[i]);
            FWriter.AppendRowLine(chunk.rows[i], chunk.text);
            chunk.ends.push_back(chunk.text.size());
        }
    }

private:
    const SurveyOptions &FOptions;
    std::shared_ptr<survey::NumberTextMemo> FTexts;
    RowWriter FWriter;
    std::shared_ptr<const ChunkFile> FFile; // outlives FRun, which refers to its name
    std::unique_ptr<FileRun> FRun;
};

// Workers that compute chunks in the order they come, and the chunks in
// flight, oldest first. Submit and TakeDone are for the calling thread only.
class ChunkPool
{
public:
    ChunkPool(const SurveyOptions &options, bool withConditions, int threads)
        : FMaxInFlight(static_cast<std::size_t>(2 * threads + 1))
    {
        for (int i = 0; i < threads; ++i)
            FThreads.emplace_back([this, &options, withConditions] { Serve(options, withConditions); });
    }

    ~ChunkPool()
    {
        {
            const std::lock_guard lock(FMutex);
            FStop = true;
        }
        FWork.notify_all();
        for (std::thread &thread : FThreads)
            thread.join();
    }

    ChunkPool(const ChunkPool &) = delete;
    ChunkPool &operator=(const ChunkPool &) = delete;

    // A chunk to fill: one handed back, or a new one.
    std::unique_ptr<Chunk> Fresh()
    {
        if (FSpare.empty())
            return std::make_unique<Chunk>();
        std::unique_ptr<Chunk> chunk = std::move(FSpare.back());
        FSpare.pop_back();
        chunk->Clear();
        return chunk;
    }

    void Submit(std::unique_ptr<Chunk> chunk)
    {
        {
            const std::lock_guard lock(FMutex);
            FToDo.push_back(chunk.get());
            FInFlight.push_back(std::move(chunk));
        }
        FWork.notify_one();
    }

    bool Full() const { return FInFlight.size() >= FMaxInFlight; }

    // The oldest chunk in flight once it is computed; waits for it when
    // `wait`, else none when it is not ready.
    std::unique_ptr<Chunk> TakeDone(bool wait)
    {
        std::unique_lock lock(FMutex);
        if (FInFlight.empty())
            return nullptr;
        if (wait)
            FDone.wait(lock, [&] { return FInFlight.front()->done; });
        else if (!FInFlight.front()->done)
            return nullptr;
        std::unique_ptr<Chunk> chunk = std::move(FInFlight.front());
        FInFlight.pop_front();
        return chunk;
    }

    void GiveBack(std::unique_ptr<Chunk> chunk) { FSpare.push_back(std::move(chunk)); }

private:
    void Serve(const SurveyOptions &options, bool withConditions)
    {
        // Every row in the calculator's floating-point setting, as on the
        // calling thread.
        fpu::TNearestScope nearest;
        std::unique_ptr<ChunkWorker> worker;
        std::exception_ptr broken;
        try {
            worker = std::make_unique<ChunkWorker>(options, withConditions);
        } catch (...) {
            broken = std::current_exception();
        }
        for (;;) {
            Chunk *chunk = nullptr;
            {
                std::unique_lock lock(FMutex);
                FWork.wait(lock, [&] { return FStop || !FToDo.empty(); });
                if (FToDo.empty())
                    return;
                chunk = FToDo.front();
                FToDo.pop_front();
            }
            std::exception_ptr failure = broken;
            if (!failure) {
                try {
                    worker->Work(*chunk);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            {
                const std::lock_guard lock(FMutex);
                chunk->failure = failure;
                chunk->done = true;
            }
            FDone.notify_all();
        }
    }

    const std::size_t FMaxInFlight;
    std::mutex FMutex;
    std::condition_variable FWork, FDone;
    std::deque<Chunk *> FToDo; // submitted, not yet taken by a worker
    std::deque<std::unique_ptr<Chunk>> FInFlight; // submitted, not yet handed on
    std::vector<std::unique_ptr<Chunk>> FSpare;
    bool FStop = false;
    std::vector<std::thread> FThreads; // last: they start once the rest is ready
};

} // namespace

struct ChunkedSurveyRun::Impl
{
    SurveyOptions options;
    int threads = 1;
};

ChunkedSurveyRun::ChunkedSurveyRun(SurveyOptions options, int threads)
    : FImpl(std::make_unique<Impl>())
{
    FImpl->options = std::move(options);
    FImpl->threads = threads;
}

ChunkedSurveyRun::~ChunkedSurveyRun() = default;

bool ChunkedSurveyRun::NeedsExtraColumns(std::vector<SurveyInput> &inputs) const
{
    return AnyF25(FImpl->options, inputs);
}

int ChunkedSurveyRun::DefaultThreads()
{
    if (const char *text = std::getenv("VARDEL_SURVEY_THREADS")) {
        const std::string_view value(text);
        int threads = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), threads);
        if (error == std::errc() && end == value.data() + value.size() && threads >= 1 && threads <= 64)
            return threads;
    }
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 8U));
}

bool ChunkedSurveyRun::Run(std::vector<SurveyInput> &inputs, bool withConditions,
    const std::function<void(const SurveyRow &row, std::string_view line)> &onRow,
    const std::function<void(const Problem &)> &onProblem,
    const std::function<void(std::uint64_t bytesRead)> &progress, const std::atomic<bool> *cancel)
{
    fpu::TNearestScope nearest;
    const SurveyOptions &options = FImpl->options;
    const auto hand = [&](const SurveyRow &row, std::string_view line) {
        if (onRow)
            onRow(row, line);
    };
    const auto cancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };

    if (FImpl->threads <= 1) {
        // As the program ran before the pool: the run and the writer share
        // their number texts.
        const std::shared_ptr<survey::NumberTextMemo> texts = MakeNumberTextMemo();
        const survey::ProblemSink sink = onProblem ? onProblem : [](const Problem &) {};
        const RowWriter writer(options, withConditions, texts);
        SurveyRow row;
        std::string line;
        return ReadBasins(
            options, *texts, inputs, sink, progress, cancel, [](const std::string &, const FileRun &) {},
            [&](const FileRun &run, Basin &basin) {
                run.Compute(basin, row);
                line.clear();
                writer.AppendRowLine(row, line);
                hand(row, line);
            });
    }

    // The reading side's runs only leave the text of L: a memo of its own.
    const std::shared_ptr<survey::NumberTextMemo> readerTexts = MakeNumberTextMemo();
    ChunkPool pool(options, withConditions, FImpl->threads);
    std::unique_ptr<Chunk> current = pool.Fresh();
    std::shared_ptr<const ChunkFile> file;
    // A computed chunk's problems and rows, in the order a single thread
    // gives them.
    const auto handOn = [&](std::unique_ptr<Chunk> chunk) {
        if (chunk->failure)
            std::rethrow_exception(chunk->failure);
        std::size_t problem = 0;
        for (std::size_t i = 0; i <= chunk->count && !cancelled(); ++i) {
            for (; problem < chunk->problems.size() && chunk->problems[problem].first <= i; ++problem)
                if (onProblem)
                    onProblem(chunk->problems[problem].second);
            if (i < chunk->count) {
                const std::size_t from = i == 0 ? 0 : chunk->ends[i - 1];
                hand(chunk->rows[i], std::string_view(chunk->text).substr(from, chunk->ends[i] - from));
            }
        }
        pool.GiveBack(std::move(chunk));
    };
    // The chunk filled goes to the workers; the computed ones come back,
    // waiting for the oldest while too many are in flight.
    const auto submit = [&] {
        pool.Submit(std::move(current));
        while (std::unique_ptr<Chunk> done = pool.TakeDone(pool.Full()))
            handOn(std::move(done));
        current = pool.Fresh();
        current->file = file;
    };
    const survey::ProblemSink sink
        = [&](const Problem &problem) { current->problems.emplace_back(current->count, problem); };
    const bool allRead = ReadBasins(
        options, *readerTexts, inputs, sink, progress, cancel,
        [&](const std::string &name, const FileRun &run) {
            if (current->count > 0)
                submit();
            file = std::make_shared<const ChunkFile>(ChunkFile { name, run.Offsets(), run.PlateRadiusMm() });
            current->file = file;
        },
        [&](const FileRun &, Basin &basin) {
            if (current->basins.size() == current->count)
                current->basins.emplace_back();
            SwapBasins(current->basins[current->count], basin);
            ++current->count;
            if (current->count == kChunkRows)
                submit();
        });
    pool.Submit(std::move(current));
    while (std::unique_ptr<Chunk> done = pool.TakeDone(true))
        handOn(std::move(done));
    return allRead;
}

} // namespace vardel
