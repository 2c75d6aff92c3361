#!/usr/bin/env python3
"""Validates one JSON document against a JSON Schema.

usage: validate_json.py SCHEMA DOCUMENT   (DOCUMENT "-": standard input)
Exit 0 when valid; 1 with every violation on standard error otherwise.
"""
import json
import sys

import jsonschema


def main():
    schema_path, document_path = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    if document_path == "-":
        text = sys.stdin.read()
    else:
        with open(document_path, encoding="utf-8") as f:
            text = f.read()
    try:
        document = json.loads(text)
    except json.JSONDecodeError as e:
        print(f"{document_path}: not JSON: {e}", file=sys.stderr)
        return 1
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    errors = sorted(validator_class(schema).iter_errors(document), key=lambda e: list(e.absolute_path))
    for error in errors:
        where = "/".join(str(p) for p in error.absolute_path) or "(top)"
        print(f"{document_path}: {where}: {error.message}", file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
