#!/usr/bin/env python3
"""The survey command's GeoJSON read back by Python's own JSON parser, as a
GIS tool would read it: a FeatureCollection of points, longitude first,
every output column a property, numbers as numbers.

usage: check_geojson.py VARDEL_SURVEY EXAMPLE.f25
"""
import json
import math
import subprocess
import sys


def main():
    program, example = sys.argv[1], sys.argv[2]
    args = [program, "--normalise-load", "50", "--seating-drops", "1", "--average-drops", "--indices",
            "--correct-temperature", "--output-format", "geojson", example]
    run = subprocess.run(args, capture_output=True, check=False)
    assert run.returncode == 0, run.stderr.decode()
    layer = json.loads(run.stdout.decode("utf-8"), parse_constant=lambda c: sys.exit("not JSON: " + c))
    assert layer["type"] == "FeatureCollection"
    features = layer["features"]
    assert len(features) == 24, len(features)
    for feature in features:
        assert feature["type"] == "Feature"
        geometry = feature["geometry"]
        assert geometry["type"] == "Point"
        longitude, latitude = geometry["coordinates"]
        properties = feature["properties"]
        assert longitude == properties["longitude"] and latitude == properties["latitude"], feature
        assert -180 <= longitude <= 180 and -90 <= latitude <= 90
        for name in ("d0_um", "sci300", "bdi", "bci", "area_mm", "mr_mpa", "d0_20c", "sci300_20c"):
            value = properties[name]
            assert isinstance(value, float) and math.isfinite(value), (name, value)
        assert isinstance(properties["station"], str) and isinstance(properties["status"], str)
        assert properties["drop"] is None  # an averaged row
    print("%d features read back" % len(features))


if __name__ == "__main__":
    main()
