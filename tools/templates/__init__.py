"""A new problem's files: the templates (package/, programs/) and the command that copies them."""
