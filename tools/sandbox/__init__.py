"""The sandbox: runs one program on one test, contained and measured, and judges it."""
