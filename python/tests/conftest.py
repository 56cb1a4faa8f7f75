"""The tests import the module built in place (PYTHONPATH=build/<preset>/python)."""
