"""The CMS task export and its checker front end."""
